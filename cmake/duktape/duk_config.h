/* Duktape as Velmora builds it: Debian's configuration of its duktape.c, plus the execution
 * timeout check, so a script that never returns can be stopped. The engine and duktape.c are
 * compiled against this one file (CMakeLists.txt copies both beside it). */
#if !defined(VELMORA_DUK_CONFIG_H)
#define VELMORA_DUK_CONFIG_H

#include "duk_config_debian.h"

/* The check runs every so many bytecode instructions, not on every one. Duktape's own 256k let a
 * loop over heavy built-ins run seconds past the limit; a check (one clock read) every 4096 costs
 * little. CMakeLists.txt makes duktape.c take this value. */
#define DUK_USE_INTERRUPT_COUNTER
#define VELMORA_DUK_INTERRUPT_INTERVAL 4096L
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
