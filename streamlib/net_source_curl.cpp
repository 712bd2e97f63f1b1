// SPDX-License-Identifier: MIT
// Internet streams through libcurl: each connection runs on a thread of its
// own and writes the body, less its ICY metadata, into one end of a socket
// pair; the stream library reads the other end as it reads a pipe.
#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "net_source.h"

namespace qvr::sys {
namespace {

std::atomic<int32_t> connect_limit_ms{15000};
std::atomic<int32_t> stall_limit_ms{20000};

// What the connection threads tell the readers. Only the newest connection
// may write it: an older one still winding down must not change the title.
struct NetNews {
    std::mutex lock;
    uint64_t serial = 0;  // of the newest connection
    std::string title;    // its StreamTitle, UTF-8, controls made spaces
    const char* end_reason = "";
};
NetNews news;

// A connection opened by a classify, handed to the open that follows.
struct Parked {
    std::mutex lock;
    std::string url;
    int fd = -1;
};
Parked parked;

struct Fetch {
    std::string url;
    uint64_t serial = 0;
    int out = -1;            // the thread's end of the socket pair
    long status = 0;         // of the last response
    int64_t metaint = 0;     // audio bytes between metadata blocks, 0 for none
    int64_t audio_left = 0;  // until the next metadata length byte
    int32_t meta_left = -1;  // metadata bytes still to come, -1 when not in a block
    std::string meta;
    curl_off_t received = -1;  // body bytes, as the progress calls last saw them
    std::chrono::steady_clock::time_point last_data;
};

// Valid UTF-8 stays; anything else is read as Latin-1, as most servers send it.
std::string NetTitleText(const std::string& raw) {
    bool utf8 = true;
    for (size_t i = 0; i < raw.size() && utf8;) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > raw.size()) utf8 = false;
        for (size_t k = 1; utf8 && k < n; ++k)
            if ((static_cast<unsigned char>(raw[i + k]) & 0xC0) != 0x80) utf8 = false;
        i += n ? n : 1;
    }
    std::string out;
    for (unsigned char c : raw) {
        if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else if (utf8 || c < 0x80) {
            out += char(c);
        } else if (c < 0xA0) {
            out += ' ';  // C1 controls
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A metadata block: StreamTitle='...'; among other fields.
void NetTakeMetadata(const Fetch& f) {
    const std::string key = "StreamTitle='";
    const size_t at = f.meta.find(key);
    if (at == std::string::npos) return;
    const size_t from = at + key.size();
    size_t to = f.meta.find("';", from);
    if (to == std::string::npos) to = f.meta.find('\'', from);
    if (to == std::string::npos) to = f.meta.find('\0', from);
    std::string raw = f.meta.substr(from, to == std::string::npos ? std::string::npos : to - from);
    std::lock_guard<std::mutex> hold(news.lock);
    if (news.serial == f.serial) news.title = NetTitleText(raw);
}

bool NetSendAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t r = send(fd, p, n, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;  // the reader has gone
        p += r;
        n -= size_t(r);
    }
    return true;
}

size_t NetBody(char* data, size_t size, size_t count, void* user) {
    Fetch& f = *static_cast<Fetch*>(user);
    const size_t n = size * count;
    if (f.metaint <= 0) return NetSendAll(f.out, data, n) ? n : 0;
    size_t i = 0;
    while (i < n) {
        if (f.audio_left > 0) {
            const size_t take = size_t(std::min<int64_t>(f.audio_left, int64_t(n - i)));
            if (!NetSendAll(f.out, data + i, take)) return 0;
            f.audio_left -= int64_t(take);
            i += take;
        } else if (f.meta_left < 0) {
            f.meta_left = 16 * static_cast<unsigned char>(data[i++]);
            f.meta.clear();
            if (f.meta_left == 0) {
                f.meta_left = -1;
                f.audio_left = f.metaint;
            }
        } else {
            const size_t take = std::min(size_t(f.meta_left), n - i);
            f.meta.append(data + i, take);
            f.meta_left -= int32_t(take);
            i += take;
            if (f.meta_left == 0) {
                NetTakeMetadata(f);
                f.meta_left = -1;
                f.audio_left = f.metaint;
            }
        }
    }
    return n;
}

size_t NetHeader(char* data, size_t size, size_t count, void* user) {
    Fetch& f = *static_cast<Fetch*>(user);
    const size_t n = size * count;
    const std::string line(data, n);
    if (NetHasPrefix(line.c_str(), "http/")) {
        f.metaint = 0;  // a new response: a redirect's headers say nothing of the body
    } else if (NetHasPrefix(line.c_str(), "icy-metaint:")) {
        const long long v = std::atoll(line.c_str() + 12);
        f.metaint = v > 0 && v <= (1 << 24) ? v : 0;
        f.audio_left = f.metaint;
        f.meta_left = -1;
    }
    return n;
}

const char* NetReason(CURLcode code, long status) {
    switch (code) {
        case CURLE_OK: return "";
        case CURLE_HTTP_RETURNED_ERROR:
            if (status == 404) return "the server has no such stream (HTTP 404)";
            if (status == 403) return "the server refused the stream (HTTP 403)";
            if (status == 401) return "the server asks for a password (HTTP 401)";
            if (status >= 500) return "the server failed (HTTP 5xx)";
            return "the server refused the stream (HTTP error)";
        case CURLE_COULDNT_RESOLVE_HOST: return "no such host";
        case CURLE_COULDNT_CONNECT: return "the server cannot be reached";
        case CURLE_OPERATION_TIMEDOUT: return "the server did not answer (timed out)";
        case CURLE_ABORTED_BY_CALLBACK: return "the server stopped sending (timed out)";
        case CURLE_TOO_MANY_REDIRECTS: return "too many redirects";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION: return "the secure connection failed";
        case CURLE_UNSUPPORTED_PROTOCOL: return "unsupported URL";
        case CURLE_URL_MALFORMAT: return "malformed URL";
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE: return "the connection broke";
        default: return "the stream could not be fetched";
    }
}

// Called at least once a second: ends a connection that has sent nothing for the stall limit, the
// headers included.
int NetProgress(void* user, curl_off_t, curl_off_t now_received, curl_off_t, curl_off_t) {
    Fetch& f = *static_cast<Fetch*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (now_received != f.received) {
        f.received = now_received;
        f.last_data = now;
        return 0;
    }
    return now - f.last_data > std::chrono::milliseconds(stall_limit_ms.load()) ? 1 : 0;
}

void NetRun(std::shared_ptr<Fetch> f) {
    CURL* c = curl_easy_init();
    CURLcode code = CURLE_FAILED_INIT;
    if (c) {
        curl_slist* headers = curl_slist_append(nullptr, "Icy-MetaData: 1");
        curl_easy_setopt(c, CURLOPT_URL, f->url.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_USERAGENT, "qvrplay");
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(connect_limit_ms.load()));
        // Nothing for the stall limit: the server has gone (curl's own speed check averages over seconds).
        f->last_data = std::chrono::steady_clock::now();
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, NetProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, f.get());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, NetBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, f.get());
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, NetHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, f.get());
        code = curl_easy_perform(c);
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &f->status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(c);
    }
    // A reader that went away is no failure of the stream.
    if (code != CURLE_WRITE_ERROR) {
        std::lock_guard<std::mutex> hold(news.lock);
        if (news.serial == f->serial) news.end_reason = NetReason(code, f->status);
    }
    close(f->out);
}

std::once_flag curl_ready;

}  // namespace

intptr_t NetOpen(const char* url, FileSystemFacts* facts, const char** error) {
    {
        std::lock_guard<std::mutex> hold(parked.lock);
        const int again = parked.url == url ? parked.fd : -1;
        if (parked.fd >= 0 && again < 0) close(parked.fd);
        parked.fd = -1;
        parked.url.clear();
        if (again >= 0) {
            struct stat st {};
            fstat(again, &st);
            facts->stream = true;
            facts->identity[0] = uint64_t(st.st_dev);
            facts->identity[1] = uint64_t(st.st_ino);
            return again;
        }
    }
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        *error = "cannot make a connection";
        return -1;
    }
    auto f = std::make_shared<Fetch>();
    f->url = url;
    f->out = pair[1];
    {
        std::lock_guard<std::mutex> hold(news.lock);
        f->serial = ++news.serial;
        news.title.clear();
        news.end_reason = "";
    }
    // The thread takes no signal: a Ctrl-C reaches the reader, which stops waiting.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        std::thread(NetRun, f).detach();
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        close(pair[0]);
        close(pair[1]);
        *error = "cannot start the connection";
        return -1;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // Wait for the body's first bytes, or for the end that says why there are none.
    pollfd p{pair[0], POLLIN, 0};
    if (poll(&p, 1, -1) < 0) {
        close(pair[0]);
        *error = "interrupted";
        return -1;
    }
    char probe;
    if (recv(pair[0], &probe, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) {
        close(pair[0]);
        std::lock_guard<std::mutex> hold(news.lock);
        *error = *news.end_reason ? news.end_reason : "the server sent no audio";
        return -1;
    }
    struct stat st {};
    fstat(pair[0], &st);
    facts->stream = true;
    facts->size = 0;
    facts->identity[0] = uint64_t(st.st_dev);
    facts->identity[1] = uint64_t(st.st_ino);
    std::lock_guard<std::mutex> hold(parked.lock);
    parked.url = url;
    parked.fd = fcntl(pair[0], F_DUPFD_CLOEXEC, 0);
    return pair[0];
}

const char* NetStreamTitle() {
    thread_local char copy[512];
    std::lock_guard<std::mutex> hold(news.lock);
    const size_t n = std::min(news.title.size(), sizeof copy - 1);
    std::memcpy(copy, news.title.data(), n);
    // Cut at a character boundary.
    size_t end = n;
    if (n < news.title.size())
        while (end > 0 && (static_cast<unsigned char>(copy[end]) & 0xC0) == 0x80) --end;
    copy[end] = '\0';
    return copy;
}

const char* NetEndReason() {
    std::lock_guard<std::mutex> hold(news.lock);
    return news.end_reason;
}

void NetSetTimeouts(int32_t connect_ms, int32_t stall_ms) {
    connect_limit_ms.store(connect_ms);
    stall_limit_ms.store(stall_ms);
}

}  // namespace qvr::sys
