/*
 * Wraps the handover event so that each module's completion callback first updates the count, then
 * passes the outcome on.
 */
#include "OptimisedLoads.h"

#include <functional>
#include <utility>

TOperationEvents CountingOptimisedLoads(TOperationEvents events, int& loads)
{
    // `loads` is captured by reference, so it must outlive the returned events and any pending
    // callback.
    events.OnHandover = [&loads, handover = events.OnHandover](const TModuleHandover& module,
                                                               std::function<void(const TLoadOutcome&)> loaded) {
        handover(module, [&loads, optimised = module.Kind == TModuleBuild::Optimised,
                          loaded = std::move(loaded)](const TLoadOutcome& outcome) {
            loads += optimised && outcome.End == TLoadOutcome::Ending::Loaded;
            loaded(outcome);
        });
    };
    return events;
}
