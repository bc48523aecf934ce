#include "PictureFile.h"

#include "BmpReader.h"
#include "PosixFile.h"

TBitmap ReadPictureFile(const String& fileName)
{
    const PosixFile file = OpenForReading(fileName);
    return ReadBmpFile(file, fileName);
}

PictureInfo ReadPictureInfo(const String& fileName)
{
    const PosixFile file = OpenForReading(fileName);
    return ReadBmpInfo(file, fileName);
}
