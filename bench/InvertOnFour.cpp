// The invert of the filters' benchmarks as the operation of "4", built into
// a module that the runner loads.
#include <OperationSignature.h>
#include <RecipeOperations.h>

void Button4Operation(PIASKOWNICA_OPERATION_PARAMETERS)
{
    (void)source;
    recipe::ApplyInvert(plane, width, height);
}
