// Drive queries and size texts.
#ifndef MAVO_YKDISK_H_
#define MAVO_YKDISK_H_

#include <cstdint>
#include <string>

// The root of the volume that holds Path: the drive part of its full path
// with a backslash at the end.
std::u16string GetRootPath(const std::u16string& Path);

// Each query asks the system once, with its critical-error dialogs
// suppressed, and maps a failure to false, -1 or the empty text.
bool IsDriveReady(const std::u16string& Path);
std::int64_t GetDriveTotalBytes(const std::u16string& Path);
// Bytes free for the calling user, which a quota can make less than the
// free space of the volume.
std::int64_t GetDriveFreeBytes(const std::u16string& Path);
std::u16string GetVolumeLabel(const std::u16string& Path);

// Value in decimal with "." before every group of three digits.
std::u16string GroupThousands(std::int64_t Value);

// Size as a number and a power-of-1024 unit, such as "931,51 GigaByte".
// The bytes form ends in three blanks, so every unit is eight wide.
std::u16string FormatByteSize(std::int64_t Size);

#endif  // MAVO_YKDISK_H_
