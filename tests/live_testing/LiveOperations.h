#pragma once

#include <Graphics.h>
#include <OperationWatch.h>
#include <TemporaryFolder.h>

#include <QMessageBox>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A build under the sanitizers compiles far more slowly.
constexpr int kBuildWaitMs = 120000;

// The picture that the live tests open unless they give one of their own.
constexpr int kWidth = 5;
constexpr int kHeight = 3;

using Pixel = std::array<std::uint8_t, 3>;  // blue, green, red

Pixel PictureAt(int x, int y);

// The window's own events for the watch, each noted as it goes by: the
// builds, the modules handed over, the loads of optimised modules that ended
// loaded, and the removals.
class NotedEvents {
public:
    TOperationEvents Around(TOperationEvents events)
    {
        return {.OnBuilt =
                    [this, built = events.OnBuilt](const String& file) {
                        ++built_;
                        built(file);
                    },
                .OnHandover =
                    [this, handover = events.OnHandover](const TModuleHandover& module,
                                                         std::function<void(const TLoadOutcome&)> loaded) {
                        handed_.push_back(module.Kind);
                        handover(module, [this, kind = module.Kind, loaded = std::move(loaded)](
                                             const TLoadOutcome& outcome) {
                            optimisedLoads_ +=
                                kind == TModuleBuild::Optimised && outcome.End == TLoadOutcome::Ending::Loaded;
                            loaded(outcome);
                        });
                    },
                .OnRemoved =
                    [this, removed = events.OnRemoved](const String& file) {
                        ++removals_;
                        removed(file);
                    }};
    }

    int Built() const { return built_; }
    const std::vector<TModuleBuild>& Handed() const { return handed_; }
    int OptimisedLoads() const { return optimisedLoads_; }
    int Removals() const { return removals_; }

private:
    int built_ = 0;
    std::vector<TModuleBuild> handed_;
    int optimisedLoads_ = 0;
    int removals_ = 0;
};

// A temporary operations folder, "operations" unless named otherwise, and the
// picture, opened in the window, whose folder watch the test starts once its
// files are written.
class LiveOperations {
public:
    // With the picture of PictureAt().
    explicit LiveOperations(const char* folderName = "operations");
    explicit LiveOperations(const TBitmap& picture, const char* folderName = "operations");

    const std::filesystem::path& Picture() const { return picture_; }
    const std::filesystem::path& Folder() const { return folder_; }

    // As editors save: a new file renamed over the old one.
    void Save(const std::string& text) const;

    // The window's watch, as WatchOwnOperations starts it, whose events are
    // noted in Noted().
    void Watch();
    const NotedEvents& Noted() const { return noted_; }

private:
    NotedEvents noted_;
    TemporaryFolder temporary_;
    std::filesystem::path folder_;
    std::filesystem::path picture_;
};

// The box beside the window that tells of a file that does not build.
QMessageBox* BuildBox();

// Presses `button` once the runner has answered what it was asked before
// (until then, input is held and the press would be dropped), then waits
// until what the press asked of the runner has been answered and its result
// shown, or its box answered.
void Press(const char* button);

// Watches the folder until "4" has an operation; false when it never has.
bool WatchUntilFourHasAnOperation(LiveOperations& live);
