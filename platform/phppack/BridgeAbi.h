/* The C interface between platform_phppack and its bridge library (libphppack_bridge.so), which
 * links the PHP engine and holds our SAPI module. Plain C and no PHP headers, so that the C++ side
 * can load the bridge at run time and keep the engine's headers to itself. */
#ifndef PLATFORM_PHPPACK_BRIDGEABI_H
#define PLATFORM_PHPPACK_BRIDGEABI_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PHPPACK_BRIDGE_ABI 4
/* The one symbol the loader looks up: const phppack_bridge_api* phppack_bridge(void). */
#define PHPPACK_BRIDGE_ENTRY "phppack_bridge"

typedef struct phppack_text {
    const char* data;
    size_t size;
} phppack_text;

/* Names are NUL-terminated (PHP takes variable names as C strings); values may hold any byte. */
typedef struct phppack_variable {
    phppack_text name;
    phppack_text value;
} phppack_variable;

typedef struct phppack_startup_config {
    const char* ini_folder;   /* folder searched for php.ini; "" leaves PHP's own search */
    const char* display_name; /* the module's display name */
    int html_errors;          /* default of html_errors (php.ini may change it) */
    /* Takes each line of PHP's own log (its warnings and errors when log_errors is on); NULL writes
     * them to stderr as they are. Set by every start-up, also after the module's first. */
    void (*log)(const char* line, size_t size);
} phppack_startup_config;

enum phppack_outcome {
    PHPPACK_RUN_COMPLETED = 0, /* the script ran to its end or called exit() */
    PHPPACK_RUN_FAILED = 1,    /* a fatal error or a parse error ended it */
    PHPPACK_RUN_NOT_STARTED = 2,
    PHPPACK_RUN_OUTPUT_LIMIT = 3, /* the output passed max_output: the script was ended, the output cut */
    PHPPACK_RUN_TIMED_OUT = 4,    /* its time limit (wall-clock time) ended it with PHP's error */
    PHPPACK_RUN_ABANDONED = 5     /* abandon ended it: nothing of it is to be used, and PHP runs no more */
};

/* All strings stay valid until run returns. */
typedef struct phppack_request {
    const char* file_name;
    const char* method;       /* "GET" or "POST" */
    const char* query_string; /* not decoded */
    const char* content_type; /* POST only; NULL otherwise */
    phppack_text post_body;
    const char* cookies; /* the Cookie header value, NULL when none */
    const phppack_variable* variables;
    size_t variable_count;
    long max_execution_time;  /* seconds of wall-clock time, sleeping and waiting included; 0 = no limit */
    size_t max_output;        /* bytes of output kept, 0 = no limit */
    int variables_as_globals; /* the variables also become global variables of the script */
    int read_back_globals;    /* read each variable's global back after the script */
} phppack_request;

/* Filled by run; the texts live in the bridge's buffers until the next run. */
typedef struct phppack_result {
    int outcome;
    phppack_text output;
    const phppack_text* headers; /* header lines as the engine sent them, without the status line */
    size_t header_count;
    phppack_text status_line; /* the script's own status line ("HTTP/1.1 404 Gone"), or empty */
    int response_code;
    int exit_status;
    phppack_text error_message; /* the error that ended a failed run */
    /* With read_back_globals: the values of the first read_back_count variables (fewer than
     * variable_count when the run failed); data NULL where the script has no such global. */
    const phppack_text* read_back;
    size_t read_back_count;
} phppack_result;

typedef struct phppack_bridge_api {
    int abi;
    /* The engine's version ("8.2.37"). */
    const char* (*version)(void);
    /* Starts PHP's module once per process; later calls return 0 at once. Non-zero: PHP did not
     * start. */
    int (*startup)(const phppack_startup_config* config);
    /* One script as one PHP request. Only one run at a time (the caller serialises). */
    void (*run)(const phppack_request* request, phppack_result* result);
    /* Frees the run buffers that grew above keep bytes; the last result's texts are gone after it. */
    void (*release)(size_t keep);
    /* For the end of the process, callable from any thread: the running script, if any, is ended at
     * its next step or wait (its shutdown functions and destructors do not run), and every later run
     * is refused. */
    void (*abandon)(void);
} phppack_bridge_api;

typedef const phppack_bridge_api* (*phppack_bridge_entry)(void);

#ifdef __cplusplus
}
#endif

#endif
