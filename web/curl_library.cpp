// libcurl, loaded the first time the program makes a request rather than when it starts.
//
// The system's libcurl pulls some thirty libraries of its own (TLS, Kerberos, LDAP, SSH, ...);
// binding them all at exec time cost about 6 ms of every start, although most sessions do
// nothing over the network until the seller logs in. The program is therefore not linked
// against libcurl: the entry points it uses are defined here and forward to the library
// opened with dlopen on first use. When it cannot be opened every call fails the way libcurl
// itself reports a failure (an error code or a null handle), and curlReady() says no.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

namespace {

struct CurlEntryPoints {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_version_info) versionInfo = nullptr;
    decltype(&curl_free) free = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_multi_init) multiInit = nullptr;
    decltype(&curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&curl_multi_perform) multiPerform = nullptr;
    decltype(&curl_multi_poll) multiPoll = nullptr;
    decltype(&curl_multi_wakeup) multiWakeup = nullptr;
    decltype(&curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_cleanup) urlCleanup = nullptr;
    decltype(&curl_url_set) urlSet = nullptr;
    decltype(&curl_url_get) urlGet = nullptr;
};

template <typename Function>
bool resolve(void* library, const char* name, Function& into) {
    into = reinterpret_cast<Function>(dlsym(library, name));
    return into != nullptr;
}

// The entry points, or null when the library or one of them is missing (then none is used).
const CurlEntryPoints* curlLibrary() {
    static std::once_flag once;
    static CurlEntryPoints entries;
    static bool complete = false;
    std::call_once(once, [] {
        // The library stays loaded for the rest of the process: handles may live until exit.
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return;
        CurlEntryPoints& e = entries;
        complete = resolve(library, "curl_global_init", e.globalInit) &&
                   resolve(library, "curl_version_info", e.versionInfo) &&
                   resolve(library, "curl_free", e.free) &&
                   resolve(library, "curl_slist_append", e.slistAppend) &&
                   resolve(library, "curl_slist_free_all", e.slistFreeAll) &&
                   resolve(library, "curl_easy_init", e.easyInit) &&
                   resolve(library, "curl_easy_cleanup", e.easyCleanup) &&
                   resolve(library, "curl_easy_setopt", e.easySetopt) &&
                   resolve(library, "curl_easy_getinfo", e.easyGetinfo) &&
                   resolve(library, "curl_multi_init", e.multiInit) &&
                   resolve(library, "curl_multi_cleanup", e.multiCleanup) &&
                   resolve(library, "curl_multi_add_handle", e.multiAddHandle) &&
                   resolve(library, "curl_multi_remove_handle", e.multiRemoveHandle) &&
                   resolve(library, "curl_multi_perform", e.multiPerform) &&
                   resolve(library, "curl_multi_poll", e.multiPoll) &&
                   resolve(library, "curl_multi_wakeup", e.multiWakeup) &&
                   resolve(library, "curl_multi_info_read", e.multiInfoRead) &&
                   resolve(library, "curl_url", e.url) &&
                   resolve(library, "curl_url_cleanup", e.urlCleanup) &&
                   resolve(library, "curl_url_set", e.urlSet) &&
                   resolve(library, "curl_url_get", e.urlGet);
    });
    return complete ? &entries : nullptr;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    const CurlEntryPoints* lib = curlLibrary();
    return lib ? lib->globalInit(flags) : CURLE_FAILED_INIT;
}

curl_version_info_data* curl_version_info(CURLversion stamp) {
    const CurlEntryPoints* lib = curlLibrary();
    return lib ? lib->versionInfo(stamp) : nullptr;
}

void curl_free(void* p) {
    // Only memory the library handed out reaches here, so it is loaded whenever p is set.
    if (const CurlEntryPoints* lib = curlLibrary()) lib->free(p);
}

curl_slist* curl_slist_append(curl_slist* list, const char* line) {
    const CurlEntryPoints* lib = curlLibrary();
    return lib ? lib->slistAppend(list, line) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (list == nullptr) return;
    if (const CurlEntryPoints* lib = curlLibrary()) lib->slistFreeAll(list);
}

CURL* curl_easy_init() {
    const CurlEntryPoints* lib = curlLibrary();
    return lib ? lib->easyInit() : nullptr;
}

void curl_easy_cleanup(CURL* handle) {
    if (handle == nullptr) return;
    if (const CurlEntryPoints* lib = curlLibrary()) lib->easyCleanup(handle);
}

// The option number says what its one argument is, as libcurl's own headers define it.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    const CurlEntryPoints* lib = curlLibrary();
    if (lib == nullptr) return CURLE_FAILED_INIT;
    std::va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = lib->easySetopt(handle, option, va_arg(args, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        result = lib->easySetopt(handle, option, va_arg(args, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        using AnyFunction = void (*)();
        result = lib->easySetopt(handle, option, va_arg(args, AnyFunction));
    } else if (option < CURLOPTTYPE_BLOB) {
        result = lib->easySetopt(handle, option, va_arg(args, curl_off_t));
    } else {
        result = lib->easySetopt(handle, option, va_arg(args, void*));
    }
    va_end(args);
    return result;
}

// Every query writes through one pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    const CurlEntryPoints* lib = curlLibrary();
    if (lib == nullptr) return CURLE_FAILED_INIT;
    std::va_list args;
    va_start(args, info);
    void* into = va_arg(args, void*);
    va_end(args);
    return lib->easyGetinfo(handle, info, into);
}

CURLM* curl_multi_init() {
    const CurlEntryPoints* lib = curlLibrary();
    return lib ? lib->multiInit() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    const CurlEntryPoints* lib = curlLibrary();
    return lib ? lib->multiCleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
    const CurlEntryPoints* lib = curlLibrary();
    return lib ? lib->multiAddHandle(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
    const CurlEntryPoints* lib = curlLibrary();
    return lib ? lib->multiRemoveHandle(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    const CurlEntryPoints* lib = curlLibrary();
    return lib ? lib->multiPerform(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd* extra, unsigned count, int timeoutMs,
                          int* ready) {
    const CurlEntryPoints* lib = curlLibrary();
    return lib ? lib->multiPoll(multi, extra, count, timeoutMs, ready) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
    const CurlEntryPoints* lib = curlLibrary();
    return lib ? lib->multiWakeup(multi) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    const CurlEntryPoints* lib = curlLibrary();
    return lib ? lib->multiInfoRead(multi, left) : nullptr;
}

CURLU* curl_url() {
    const CurlEntryPoints* lib = curlLibrary();
    return lib ? lib->url() : nullptr;
}

void curl_url_cleanup(CURLU* url) {
    if (url == nullptr) return;
    if (const CurlEntryPoints* lib = curlLibrary()) lib->urlCleanup(url);
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* content, unsigned int flags) {
    const CurlEntryPoints* lib = curlLibrary();
    return lib ? lib->urlSet(url, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** content, unsigned int flags) {
    const CurlEntryPoints* lib = curlLibrary();
    return lib ? lib->urlGet(url, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

}  // extern "C"
