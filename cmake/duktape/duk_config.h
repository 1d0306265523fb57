/* Duktape as Velmora builds it: Debian's configuration of its duktape.c, plus the execution
 * timeout check, so a script that never returns can be stopped. The engine and duktape.c are
 * compiled against this one file (CMakeLists.txt copies both beside it). */
#if !defined(VELMORA_DUK_CONFIG_H)
#define VELMORA_DUK_CONFIG_H

#include "duk_config_debian.h"

/* The check runs every so many bytecode instructions (about 256k), not on every one. */
#define DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) jsExecutionTimedOut(udata)

#if defined(__cplusplus)
extern "C" {
#endif
/* Nonzero while the running call is over its time; defined by the script host. */
duk_bool_t jsExecutionTimedOut(void *udata);
#if defined(__cplusplus)
}
#endif

#endif
