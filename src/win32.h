// The one place that includes <windows.h>.
#ifndef MAVO_WIN32_H_
#define MAVO_WIN32_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#endif  // MAVO_WIN32_H_
