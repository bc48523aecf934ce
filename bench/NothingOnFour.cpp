// An operation that does nothing, so that a run through the runner costs only
// what the runner adds.
#include <OperationSignature.h>

void Button4Operation(PIASKOWNICA_OPERATION_PARAMETERS)
{
    (void)plane;
    (void)source;
    (void)width;
    (void)height;
}
