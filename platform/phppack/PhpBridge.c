/* Our SAPI module over the PHP engine library, built into libphppack_bridge.so. PHP leaves its
 * functions by longjmp (zend_try / bailout), so everything that runs between PHP's frames lives in
 * this one C file: no C++ object, destructor or exception is ever on the stack when PHP jumps.
 * The module starts once per process; each script is one PHP request. Output, headers and read-back
 * values go into buffers of this file that are reused from run to run. */
#define _GNU_SOURCE /* gettid */
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "main/php.h"
#include "main/SAPI.h"
#include "main/php_main.h"
#include "main/php_variables.h"
#include "main/php_ini.h"
#include "Zend/zend_ini.h"
#include "Zend/zend_exceptions.h"

#include "platform/phppack/BridgeAbi.h"

/* A growable byte buffer; on allocation failure the bytes are dropped and the run goes on. */
typedef struct buffer {
    char* data;
    size_t size;
    size_t capacity;
} buffer;

static int buffer_reserve(buffer* b, size_t extra)
{
    if (b->capacity - b->size >= extra)
        return 1;
    size_t want = b->capacity ? b->capacity : 4096;
    while (want - b->size < extra) {
        if (want > ((size_t)-1) / 2)
            return 0;
        want *= 2;
    }
    char* grown = realloc(b->data, want);
    if (!grown)
        return 0;
    b->data = grown;
    b->capacity = want;
    return 1;
}

static void buffer_append(buffer* b, const char* s, size_t n)
{
    if (n && buffer_reserve(b, n)) {
        memcpy(b->data + b->size, s, n);
        b->size += n;
    }
}

/* Texts collected as offsets into one buffer, turned into phppack_text once the run is over (the
 * buffer may move while it grows). */
typedef struct text_list {
    buffer bytes;
    size_t* offsets; /* two per item: start and size; start (size_t)-1 marks "absent" */
    size_t count;
    size_t capacity;
    phppack_text* items;
    size_t item_capacity;
} text_list;

#define ABSENT ((size_t)-1)

static void text_list_reset(text_list* l)
{
    l->bytes.size = 0;
    l->count = 0;
}

static void text_list_add(text_list* l, const char* s, size_t n)
{
    if (l->count == l->capacity) {
        size_t want = l->capacity ? l->capacity * 2 : 64;
        size_t* grown = realloc(l->offsets, want * 2 * sizeof(size_t));
        if (!grown)
            return;
        l->offsets = grown;
        l->capacity = want;
    }
    size_t start = ABSENT;
    if (s) {
        start = l->bytes.size;
        buffer_append(&l->bytes, s, n);
        if (l->bytes.size != start + n)
            n = 0;
    }
    l->offsets[2 * l->count] = start;
    l->offsets[2 * l->count + 1] = n;
    l->count++;
}

static const phppack_text* text_list_finish(text_list* l, size_t* count)
{
    *count = 0;
    if (l->count > l->item_capacity) {
        phppack_text* grown = realloc(l->items, l->count * sizeof(phppack_text));
        if (!grown)
            return NULL;
        l->items = grown;
        l->item_capacity = l->count;
    }
    for (size_t i = 0; i < l->count; i++) {
        size_t start = l->offsets[2 * i];
        l->items[i].data = start == ABSENT ? NULL : (l->bytes.data ? l->bytes.data + start : "");
        l->items[i].size = l->offsets[2 * i + 1];
    }
    *count = l->count;
    return l->items;
}

/* State of the run in progress. */
static const phppack_request* current_request;
static size_t post_read;
static buffer output;
static text_list headers;
static buffer status_line;
static int response_code;
static text_list read_back;
static buffer error_message;

static int module_started;
static zend_string* max_execution_time_name;

static int output_over_limit;

/* The output of a run with a limit goes into one mapping of the limit's size, kept from run to run.
 * The system gives it memory only where it is written, so the output never moves or is copied
 * while it grows, and a run holds no more than its limit. */
static char* output_area;
static size_t output_area_size;
static size_t output_area_touched; /* bytes written since the area last gave its memory back */

static int output_in_area;

static void prepare_output(size_t limit)
{
    output.size = 0;
    if (limit ? output_in_area && output_area_size == limit : !output_in_area)
        return;
    if (!output_in_area)
        free(output.data);
    output.data = NULL;
    output.capacity = 0;
    output_in_area = 0;
    if (!limit)
        return;
    if (output_area_size != limit) {
        if (output_area)
            munmap(output_area, output_area_size);
        void* area = mmap(NULL, limit, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        output_area = area == MAP_FAILED ? NULL : area;
        output_area_size = output_area ? limit : 0;
        output_area_touched = 0;
    }
    if (!output_area)
        return; /* no mapping: the output grows in the heap */
    output.data = output_area;
    output.capacity = limit;
    output_in_area = 1;
}

/* Output past the request's limit ends the script as a client that went away would: PHP discards
 * what follows and, unless the script ignores aborts, bails out of it. */
static size_t bridge_ub_write(const char* str, size_t length)
{
    const size_t limit = current_request ? current_request->max_output : 0;
    if (output_over_limit || (limit && length > limit - output.size)) {
        output_over_limit = 1;
        php_handle_aborted_connection();
        return 0;
    }
    buffer_append(&output, str, length);
    if (output.size > output_area_touched)
        output_area_touched = output.size;
    return length;
}

static int bridge_send_headers(sapi_headers_struct* sapi_headers)
{
    response_code = sapi_headers->http_response_code;
    status_line.size = 0;
    if (sapi_headers->http_status_line)
        buffer_append(&status_line, sapi_headers->http_status_line, strlen(sapi_headers->http_status_line));
    zend_llist_position pos;
    for (sapi_header_struct* h = zend_llist_get_first_ex(&sapi_headers->headers, &pos); h;
         h = zend_llist_get_next_ex(&sapi_headers->headers, &pos))
        text_list_add(&headers, h->header, h->header_len);
    return SAPI_HEADER_SENT_SUCCESSFULLY;
}

static size_t bridge_read_post(char* buf, size_t count)
{
    const phppack_text* body = &current_request->post_body;
    size_t left = body->size - post_read;
    if (count > left)
        count = left;
    if (count)
        memcpy(buf, body->data + post_read, count);
    post_read += count;
    return count;
}

static char* bridge_read_cookies(void)
{
    return (char*)current_request->cookies;
}

static void register_variables(zval* target)
{
    const phppack_request* rq = current_request;
    for (size_t i = 0; i < rq->variable_count; i++)
        php_register_variable_safe(rq->variables[i].name.data, rq->variables[i].value.data, rq->variables[i].value.size,
                                   target);
}

static void bridge_register_server_variables(zval* track_vars_array)
{
    register_variables(track_vars_array);
}

static void (*log_sink)(const char* line, size_t size);

static void bridge_log_message(const char* message, int syslog_type)
{
    (void)syslog_type;
    if (log_sink)
        log_sink(message, strlen(message));
    else
        fprintf(stderr, "%s\n", message);
}

#define INI_DEFAULT(hash, name, value)                                                                                 \
    do {                                                                                                               \
        zval v;                                                                                                        \
        ZVAL_NEW_STR(&v, zend_string_init(value, sizeof(value) - 1, 1));                                               \
        zend_hash_str_update(hash, name, sizeof(name) - 1, &v);                                                        \
    } while (0)

static int html_errors_default = 1;

/* Defaults a php.ini may change: the program's environment stays out of $_ENV, and argv is not built
 * per request, so $_SERVER is made only for scripts that use it. Compiled scripts are kept, but
 * every run checks the file's time stamp, so an edited page is always the one that runs. */
static void bridge_ini_defaults(HashTable* configuration_hash)
{
    INI_DEFAULT(configuration_hash, "variables_order", "GPCS");
    INI_DEFAULT(configuration_hash, "register_argc_argv", "0");
    INI_DEFAULT(configuration_hash, "opcache.enable", "1");
    INI_DEFAULT(configuration_hash, "opcache.validate_timestamps", "1");
    INI_DEFAULT(configuration_hash, "opcache.revalidate_freq", "0");
    if (html_errors_default)
        INI_DEFAULT(configuration_hash, "html_errors", "1");
    else
        INI_DEFAULT(configuration_hash, "html_errors", "0");
}

/* The opcode cache serves only the server APIs it knows, and ours is not among them. From this
 * module's start-up until PHP's start-up returns (the opcode cache starts in that window, after the
 * modules) the server API goes by the name of PHP's own development server, which it resembles: one
 * process, one request at a time. Before (php.ini lookup) and after (every script) it is "embed". */
static const char* const cache_sapi_name = "cli-server";
static const char* own_sapi_name;

static PHP_MINIT_FUNCTION(phppack)
{
    (void)type;
    (void)module_number;
    own_sapi_name = sapi_module.name;
    sapi_module.name = (char*)cache_sapi_name;
    return SUCCESS;
}

static zend_module_entry phppack_module = {
    STANDARD_MODULE_HEADER,    "phppack", NULL, PHP_MINIT(phppack), NULL, NULL, NULL, NULL, PHP_VERSION,
    STANDARD_MODULE_PROPERTIES};

static int bridge_module_startup(sapi_module_struct* module)
{
    int result = php_module_startup(module, &phppack_module);
    if (own_sapi_name)
        sapi_module.name = (char*)own_sapi_name;
    return result;
}

/* Never overridable: without a hard timeout PHP cannot end the whole process when a script outlives
 * its time limit inside a C function. The request's body is in memory before the script starts, so
 * there is no input time to limit; PHP would arm its CPU-time timer with it. */
static char forced_ini[] = "hard_timeout=0\nmax_input_time=-1\n";

static sapi_module_struct bridge_module = {
    .name = "embed",
    .pretty_name = "PHP",
    .startup = bridge_module_startup,
    .shutdown = php_module_shutdown_wrapper,
    .ub_write = bridge_ub_write,
    .sapi_error = php_error,
    .send_headers = bridge_send_headers,
    .read_post = bridge_read_post,
    .read_cookies = bridge_read_cookies,
    .register_server_variables = bridge_register_server_variables,
    .log_message = bridge_log_message,
};

/* The time limit counts wall-clock time, sleeping and waiting included. PHP's own timer counts CPU
 * time on Linux, so a sleeping or waiting script would never reach it: PHP never arms it (the limit
 * is 0 while a request starts, and a change of the limit disarms it again), and a timer of ours,
 * armed when the run starts and again whenever the script changes its limit (set_time_limit,
 * ini_set), signals the run's thread instead. The signal breaks off a sleep
 * or a wait, and its handler does what PHP's own does: the engine then ends the script with its
 * "Maximum execution time" error at its next step. The same signal, sent by abandon, makes the
 * script end for good at that step. */
static int wake_signal;
static timer_t limit_timer;
static int limit_timer_made;
static pthread_t limit_timer_thread; /* the thread the timer signals */
static volatile sig_atomic_t limit_reached;
static atomic_int abandoning;
static atomic_int run_active;
static pthread_t run_thread;
static void (*chained_interrupt)(zend_execute_data* execute_data);
static ZEND_INI_MH((*php_on_update_timeout));

static void wake_handler(int signo, siginfo_t* info, void* context)
{
    (void)signo;
    (void)context;
    if (info->si_code == SI_TIMER) {
        limit_reached = 1;
        zend_atomic_bool_store_ex(&EG(timed_out), true);
    }
    zend_atomic_bool_store_ex(&EG(vm_interrupt), true);
}

/* No SA_RESTART: a sleep or a read of the script returns at the signal. */
static void install_wake_handler(void)
{
    wake_signal = SIGRTMIN;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = wake_handler;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(wake_signal, &sa, NULL);
}

/* One timer per process, signalling the thread that runs the scripts (made anew if another does). */
static void attach_limit_timer(void)
{
    const pthread_t self = pthread_self();
    if (limit_timer_made && pthread_equal(limit_timer_thread, self))
        return;
    if (limit_timer_made)
        timer_delete(limit_timer);
    limit_timer_made = 0;
    struct sigevent ev;
    memset(&ev, 0, sizeof ev);
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = wake_signal;
    ev._sigev_un._tid = gettid();
    if (timer_create(CLOCK_MONOTONIC, &ev, &limit_timer) == 0) {
        limit_timer_made = 1;
        limit_timer_thread = self;
    }
}

static void arm_limit(zend_long seconds)
{
    struct itimerspec spec;
    memset(&spec, 0, sizeof spec);
    spec.it_value.tv_sec = seconds > 0 ? (time_t)seconds : 0;
    if (limit_timer_made)
        timer_settime(limit_timer, 0, &spec, NULL);
}

/* The script's own change of its limit restarts the count, as PHP's timer does; 0 is no limit. The
 * restore at the end of the run disarms. */
static ZEND_INI_MH(on_update_timeout)
{
    zend_result result = php_on_update_timeout(entry, new_value, mh_arg1, mh_arg2, mh_arg3, stage);
    if (result != SUCCESS || !current_request || stage == ZEND_INI_STAGE_STARTUP)
        return result;
    if (stage != ZEND_INI_STAGE_DEACTIVATE) {
        static const struct itimerval none;
        setitimer(ITIMER_PROF, &none, NULL); /* PHP's own, just armed */
    }
    arm_limit(stage == ZEND_INI_STAGE_DEACTIVATE ? 0 : EG(timeout_seconds));
    return result;
}

static void abandon_at_next_step(zend_execute_data* execute_data)
{
    if (atomic_load(&abandoning)) {
        /* Every later step of the script's code ends the same way, so that its shutdown functions
         * and destructors are cut off too and the request ends as any other. */
        zend_atomic_bool_store_ex(&EG(vm_interrupt), true);
        zend_bailout();
    }
    if (chained_interrupt)
        chained_interrupt(execute_data);
}

static void install_limit_hooks(void)
{
    install_wake_handler();
    chained_interrupt = zend_interrupt_function;
    zend_interrupt_function = abandon_at_next_step;
    zend_ini_entry* entry = zend_hash_find_ptr(EG(ini_directives), max_execution_time_name);
    if (entry && entry->on_modify) {
        php_on_update_timeout = entry->on_modify;
        entry->on_modify = on_update_timeout;
    }
}

/* Request start-up arms PHP's CPU-time timer with the limit: it starts with none, and the limit is
 * put back after it, for PHP's error text and the script's look at it. */
static int start_request(void)
{
    const zend_long limit = EG(timeout_seconds);
    EG(timeout_seconds) = 0;
    const int started = php_request_startup() == SUCCESS;
    EG(timeout_seconds) = limit;
    if (!started)
        return 0;
    limit_reached = 0;
    attach_limit_timer();
    arm_limit(limit);
    return 1;
}

static void bridge_abandon(void)
{
    atomic_store(&abandoning, 1);
    if (!atomic_load(&run_active))
        return;
    zend_atomic_bool_store_ex(&EG(vm_interrupt), true);
    pthread_kill(run_thread, wake_signal);
}

/* The module keeps pointers to these for the life of the process. */
static char* display_name;
static char* ini_folder;

static char* replace_copy(char* old, const char* s)
{
    free(old);
    return s && *s ? strdup(s) : NULL;
}

/* The module ends with the process, so that everything it holds is released before exit (and leak
 * checkers see no engine memory). Skipped when the process ends in the middle of a run. */
static void bridge_process_end(void)
{
    if (!module_started || current_request)
        return;
    module_started = 0;
    php_module_shutdown();
    sapi_shutdown();
}

static int bridge_startup(const phppack_startup_config* config)
{
    log_sink = config->log;
    if (module_started)
        return 0;
    /* A script writing to a closed socket must not end the server. */
    signal(SIGPIPE, SIG_IGN);
    html_errors_default = config->html_errors;
#if defined(__SANITIZE_ADDRESS__)
    /* AddressSanitizer refuses the RTLD_DEEPBIND with which PHP loads extensions, so the sanitizer
     * build runs the engine with its built-in extensions only: no conf.d. */
    setenv("PHP_INI_SCAN_DIR", "", 1);
#endif
    zend_signal_startup();
    /* Otherwise PHP puts deferring handlers on SIGTERM, SIGINT, SIGHUP, SIGQUIT and SIGUSR1/2 for
     * every request and does not hand them back to the program's own handlers afterwards. Only its
     * time-limit signal stays PHP's. */
    SIGG(reset) = false;
    sapi_startup(&bridge_module);
    display_name = replace_copy(display_name, config->display_name);
    ini_folder = replace_copy(ini_folder, config->ini_folder);
    bridge_module.pretty_name = display_name ? display_name : "PHP";
    bridge_module.php_ini_path_override = ini_folder;
    bridge_module.php_ini_ignore_cwd = 1;
    bridge_module.ini_entries = forced_ini;
    bridge_module.ini_defaults = bridge_ini_defaults;
    if (bridge_module.startup(&bridge_module) == FAILURE) {
        sapi_shutdown();
        return 1;
    }
    max_execution_time_name = zend_string_init_interned("max_execution_time", sizeof("max_execution_time") - 1, 1);
    install_limit_hooks();
    module_started = 1;
    atexit(bridge_process_end);
    return 0;
}

static const char* bridge_version(void)
{
    const char* v = module_started ? zend_get_module_version("standard") : NULL;
    return v ? v : PHP_VERSION;
}

/* The limit is the start-up value of max_execution_time, changed between runs and only when the
 * caller's limit changes; it then holds for every run that does not change it itself. */
static void set_time_limit(long seconds)
{
    if (EG(timeout_seconds) == seconds)
        return;
    zend_ini_entry* entry = zend_hash_find_ptr(EG(ini_directives), max_execution_time_name);
    if (!entry)
        return;
    char text[32];
    int n = snprintf(text, sizeof text, "%ld", seconds);
    zend_string* value = zend_string_init(text, (size_t)n, 1);
    if (entry->on_modify && entry->on_modify(entry, value, entry->mh_arg1, entry->mh_arg2, entry->mh_arg3,
                                             ZEND_INI_STAGE_STARTUP) != SUCCESS) {
        zend_string_release(value);
        return;
    }
    zend_string_release(entry->value);
    entry->value = value;
}

/* PHP runs a script in the script's folder and asks for the current folder before every run to go
 * back to it afterwards. The program never changes its folder, so it is asked once per process. */
static char* program_folder;

static int enter_script_folder(const char* file_name)
{
    const char* slash = strrchr(file_name, '/');
    if (!slash || slash - file_name >= MAXPATHLEN)
        return 0;
    if (!program_folder) {
        program_folder = getcwd(NULL, 0);
        if (!program_folder)
            return 0;
    }
    char folder[MAXPATHLEN];
    size_t n = slash == file_name ? 1 : (size_t)(slash - file_name);
    memcpy(folder, file_name, n);
    folder[n] = '\0';
    return chdir(folder) == 0;
}

static void leave_script_folder(int entered)
{
    if (entered)
        (void)!chdir(program_folder);
}

static void import_globals(void)
{
    zval symbols;
    ZVAL_ARR(&symbols, &EG(symbol_table));
    register_variables(&symbols);
}

static void clear_last_error(void)
{
    PG(last_error_type) = 0;
    PG(last_error_lineno) = 0;
    if (PG(last_error_message)) {
        zend_string_release(PG(last_error_message));
        PG(last_error_message) = NULL;
    }
    if (PG(last_error_file)) {
        zend_string_release(PG(last_error_file));
        PG(last_error_file) = NULL;
    }
}

static int run_failed(void)
{
    const int fatal = E_ERROR | E_CORE_ERROR | E_COMPILE_ERROR | E_USER_ERROR | E_PARSE | E_RECOVERABLE_ERROR;
    return (PG(last_error_type) & fatal) && PG(last_error_message);
}

static void read_back_one(const phppack_variable* v)
{
    zval* zv = zend_hash_str_find(&EG(symbol_table), v->name.data, v->name.size);
    if (zv && Z_TYPE_P(zv) == IS_INDIRECT)
        zv = Z_INDIRECT_P(zv);
    if (!zv || Z_TYPE_P(zv) == IS_UNDEF) {
        text_list_add(&read_back, NULL, 0);
        return;
    }
    ZVAL_DEREF(zv);
    zend_string* s = zval_try_get_string_func(zv);
    if (!s) {
        zend_clear_exception();
        text_list_add(&read_back, NULL, 0);
        return;
    }
    text_list_add(&read_back, ZSTR_VAL(s), ZSTR_LEN(s));
    zend_string_release(s);
}

static size_t read_back_next; /* static: survives a bailout out of the loop */

static void read_back_globals(int script_ended)
{
    const phppack_request* rq = current_request;
    read_back_next = 0;
    if (!script_ended)
        return;
    zend_try
    {
        for (; read_back_next < rq->variable_count; read_back_next++) {
            read_back_one(&rq->variables[read_back_next]);
            if (read_back.count != read_back_next + 1)
                break; /* out of memory: keep items aligned */
        }
    }
    zend_end_try();
}

static void reset_run_state(const phppack_request* rq)
{
    current_request = rq;
    post_read = 0;
    prepare_output(rq->max_output);
    output_over_limit = 0;
    text_list_reset(&headers);
    text_list_reset(&read_back);
    status_line.size = 0;
    error_message.size = 0;
    response_code = 200;
}

static void fill_request_info(const phppack_request* rq)
{
    SG(server_context) = (void*)rq; /* non-NULL: PHP then reads POST data and cookies */
    SG(request_info).request_method = rq->method;
    SG(request_info).query_string = (char*)rq->query_string;
    SG(request_info).content_type = rq->content_type;
    SG(request_info).content_length = (zend_long)rq->post_body.size;
    SG(request_info).path_translated = (char*)rq->file_name;
    SG(request_info).request_uri = NULL;
    SG(request_info).proto_num = 1001;
    SG(sapi_headers).http_response_code = 200;
}

/* The run's outcome (PHPPACK_RUN_...). */
static int execute(const phppack_request* rq)
{
    /* PHP keeps the exit status from request to request; the time-out flag is cleared too, so that
     * a limit reached just as a script ended cannot reach into the next one. */
    EG(exit_status) = 0;
    zend_atomic_bool_store_ex(&EG(timed_out), false);
    clear_last_error();
    volatile int imported = 1; /* set inside zend_try, read after a bailout */
    if (rq->variables_as_globals) {
        imported = 0;
        zend_try
        {
            import_globals();
            imported = 1;
        }
        zend_end_try();
    }
    int failed = 1;
    if (imported) {
        zend_file_handle file;
        zend_stream_init_filename(&file, rq->file_name);
        file.primary_script = 1;
        SG(options) |= SAPI_OPTION_NO_CHDIR;
        int entered = enter_script_folder(rq->file_name);
        php_execute_script(&file);
        leave_script_folder(entered);
        if (atomic_load(&abandoning))
            return PHPPACK_RUN_ABANDONED;
        zend_destroy_file_handle(&file);
        failed = run_failed();
    }
    if (failed && PG(last_error_message))
        buffer_append(&error_message, ZSTR_VAL(PG(last_error_message)), ZSTR_LEN(PG(last_error_message)));
    if (rq->read_back_globals)
        read_back_globals(!failed);
    if (!failed)
        return PHPPACK_RUN_COMPLETED;
    return limit_reached ? PHPPACK_RUN_TIMED_OUT : PHPPACK_RUN_FAILED;
}

static void bridge_run(const phppack_request* rq, phppack_result* result)
{
    memset(result, 0, sizeof *result);
    result->outcome = PHPPACK_RUN_NOT_STARTED;
    result->output.data = result->status_line.data = result->error_message.data = "";
    run_thread = pthread_self();
    atomic_store(&run_active, 1); /* before the look at abandoning: one of the two sees the other */
    if (atomic_load(&abandoning)) {
        atomic_store(&run_active, 0);
        return;
    }
    reset_run_state(rq);
    set_time_limit(rq->max_execution_time);
    fill_request_info(rq);
    int outcome = PHPPACK_RUN_NOT_STARTED;
    if (start_request()) {
        if (atomic_load(&abandoning)) /* its signal came while the request started */
            zend_atomic_bool_store_ex(&EG(vm_interrupt), true);
        outcome = execute(rq);
    }
    if (output_over_limit && outcome != PHPPACK_RUN_ABANDONED)
        outcome = PHPPACK_RUN_OUTPUT_LIMIT;
    result->exit_status = EG(exit_status);
    php_request_shutdown(NULL);
    arm_limit(0);
    atomic_store(&run_active, 0);
    SG(server_context) = NULL;
    current_request = NULL;

    result->outcome = outcome;
    result->output.data = output.data ? output.data : "";
    result->output.size = output.size;
    result->headers = text_list_finish(&headers, &result->header_count);
    result->status_line.data = status_line.data ? status_line.data : "";
    result->status_line.size = status_line.size;
    result->response_code = response_code ? response_code : 200;
    result->error_message.data = error_message.data ? error_message.data : "";
    result->error_message.size = error_message.size;
    if (rq->read_back_globals)
        result->read_back = text_list_finish(&read_back, &result->read_back_count);
}

static void buffer_release(buffer* b, size_t keep)
{
    if (b->capacity <= keep)
        return;
    free(b->data);
    b->data = NULL;
    b->size = b->capacity = 0;
}

static void release_output(size_t keep)
{
    if (!output_in_area) {
        buffer_release(&output, keep);
        return;
    }
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    const size_t from = (keep + page - 1) / page * page;
    if (output_area_touched > from)
        madvise(output_area + from, output_area_touched - from, MADV_DONTNEED);
    output_area_touched = 0;
}

static void bridge_release(size_t keep)
{
    release_output(keep);
    buffer_release(&headers.bytes, keep);
    buffer_release(&read_back.bytes, keep);
    buffer_release(&error_message, keep);
}

static const phppack_bridge_api bridge_api = {PHPPACK_BRIDGE_ABI, bridge_version, bridge_startup,
                                              bridge_run,         bridge_release, bridge_abandon};

__attribute__((visibility("default"))) const phppack_bridge_api* phppack_bridge(void)
{
    return &bridge_api;
}
