// SPDX-License-Identifier: MIT
/* The stream library's operations by name: on Windows the names its import
 * library maps to the ordinals; elsewhere internal, reached through
 * qvrsys_ordinal(). Included by qvrsys.h. */
#ifndef QVRSYS_OPERATIONS_H
#define QVRSYS_OPERATIONS_H

#ifdef __cplusplus
extern "C" {
#endif

QVRSYS_API int32_t QVRSYS_CALL StreamLibClose(void);                                              /* 31 */
QVRSYS_API int32_t QVRSYS_CALL StreamLibSetState(int32_t code);                                   /* 32 */
QVRSYS_API uint32_t QVRSYS_CALL StreamLibBuffered(void);                                          /* 34 */
QVRSYS_API int32_t QVRSYS_CALL StreamLibOpen(const char* name, uint32_t selector);                /* 38 */
QVRSYS_API int32_t QVRSYS_CALL StreamLibRead(void* buffer, int32_t bytes);                        /* 39 */
QVRSYS_API intptr_t QVRSYS_CALL StreamLibCommand(intptr_t a, intptr_t b);                         /* 41 */
QVRSYS_API int32_t QVRSYS_CALL StreamLibIsBusy(void);                                             /* 42 */
QVRSYS_API int32_t QVRSYS_CALL StreamLibQueueBuffer(QvrSysBufferCallback callback, void* buffer); /* 43 */
QVRSYS_API int32_t QVRSYS_CALL StreamLibClassify(const char* name, int32_t zero);                 /* 46 */
QVRSYS_API intptr_t QVRSYS_CALL StreamLibQuery(int32_t what, int32_t zero);                       /* 51 */

#ifdef __cplusplus
}
#endif

#endif
