/* libqvrsys: the stream library. It opens a file, tells what kind of source
 * it is, delivers the MPEG audio elementary stream in order, and queues the
 * decoder's buffers, calling each back from its own thread. Its operations
 * are reached by ordinal, as the decoder imports them. */
#ifndef QVRSYS_H
#define QVRSYS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define QVRSYS_API __declspec(dllimport)
#else
#define QVRSYS_API __attribute__((visibility("default")))
#endif

/* Ordinals 31, 32, 34, 38, 39, 41, 42, 43, 46, 51; null for any other. */
QVRSYS_API void* qvrsys_ordinal(int ordinal);

#ifdef __cplusplus
}
#endif

#endif
