/*
 * Owns a file on disk through its path: destruction and move assignment delete the file held,
 * while a moved-from object keeps an empty path and deletes nothing.
 */
#include "ModuleFile.h"

#include <QFile>

#include <utility>

ModuleFile::ModuleFile(QString path) : path_(std::move(path)) {}

ModuleFile::~ModuleFile()
{
    Remove();
}

ModuleFile::ModuleFile(ModuleFile&& other) noexcept : path_(std::exchange(other.path_, QString())) {}

ModuleFile& ModuleFile::operator=(ModuleFile&& other) noexcept
{
    if (this != &other) {
        Remove();
        path_ = std::exchange(other.path_, QString());
    }
    return *this;
}

void ModuleFile::Remove()
{
    if (!path_.isEmpty())
        QFile::remove(path_);
}
