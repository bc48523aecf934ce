#pragma once

#include <QString>

// A module's file on disk, removed when its owner lets it go: a module built
// but passed over, refused, or replaced by a newer one in force.
class ModuleFile {
public:
    explicit ModuleFile(QString path);
    ~ModuleFile();
    ModuleFile(ModuleFile&& other) noexcept;
    ModuleFile& operator=(ModuleFile&& other) noexcept;
    ModuleFile(const ModuleFile&) = delete;
    ModuleFile& operator=(const ModuleFile&) = delete;

    const QString& Path() const { return path_; }

private:
    void Remove();

    // Empty once it has moved on.
    QString path_;
};
