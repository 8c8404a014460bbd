// Our HTTP client beside Qt's manager and libcurl's easy and multi interfaces, each doing the same work in
// turn, round by round, against one TLS 1.3 server of the bench's own on loopback. The server runs in a
// process of its own, so that the processor time of this one is the clients' alone (Qt's manager's own
// thread included).
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>

#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bench/report.h"
#include "desktop/connection/http/http_client.h"
#include "tests/support/test_certificates.h"

namespace halvorune::bench {
namespace {

using desktop::api::AnswerLimits;
using desktop::api::HttpAnswer;
using desktop::api::HttpClient;
using desktop::api::Result;

// The server: every answer keeps its connection. "/small" is a small JSON answer; "/chunked/N/S" is N bytes
// in chunks of S; "/body/N" is N bytes of one length.
class Server {
public:
    // Forks the server and hands its port back through a pipe. The child never returns to the
    // caller: it serves until killed. The parent gets 0 when the pipe or the fork fails, or when
    // the child ends before it has written a port; `child` is meaningful only when the port is not
    // 0.
    static int start(const test::TlsIdentity& identity, pid_t& child) {
        int ports[2];
        if (pipe(ports) != 0) return 0;
        child = fork();
        if (child == 0) {
            close(ports[0]);
            Server(identity).serve(ports[1]);
            // Reached only if the port could not be written. `_exit` skips the exit handlers and
            // the unflushed stdio buffers that the child inherited from the parent, which would
            // otherwise run or print twice.
            _exit(0);
        }
        // The parent's own copy of the writing end has to go before the read: while it stayed
        // open, a child that died early would leave the read waiting for ever instead of giving it
        // an end of file.
        close(ports[1]);
        int port = 0;
        if (read(ports[0], &port, sizeof port) != sizeof port) port = 0;
        close(ports[0]);
        return port;
    }

private:
    // The length of -1 makes OpenSSL read up to the terminating NUL, so the PEM texts must have
    // one. The first certificate of the chain is the server's own; those after it are sent along
    // as its issuers.
    explicit Server(const test::TlsIdentity& identity) : context_(SSL_CTX_new(TLS_server_method())) {
        SSL_CTX_set_min_proto_version(context_, TLS1_3_VERSION);
        BIO* chain = BIO_new_mem_buf(identity.certificate_chain.constData(), -1);
        SSL_CTX_use_certificate(context_, PEM_read_bio_X509(chain, nullptr, nullptr, nullptr));
        // Runs until no further certificate can be read. The context takes ownership of each one
        // added here, so they must not be freed.
        while (X509* authority = PEM_read_bio_X509(chain, nullptr, nullptr, nullptr))
            SSL_CTX_add_extra_chain_cert(context_, authority);
        BIO_free(chain);
        BIO* key = BIO_new_mem_buf(identity.private_key.constData(), -1);
        SSL_CTX_use_PrivateKey(context_, PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr));
        BIO_free(key);
    }

    void serve(int port_pipe) {
        // A client may close its connection while an answer is being written. Without this the
        // signal would end the whole server; with it the write fails and only that conversation
        // ends.
        signal(SIGPIPE, SIG_IGN);
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        // Port 0 lets the kernel choose a free one, which getsockname then reads back.
        sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 256);
        socklen_t size = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        const int port = ntohs(address.sin_port);
        // Written only once the socket is listening, so the parent can connect as soon as it has
        // read the port.
        if (write(port_pipe, &port, sizeof port) != sizeof port) return;
        close(port_pipe);
        while (true) {
            const int connection = accept(listener, nullptr, nullptr);
            if (connection < 0) continue;
            // As servers in front of a service do: an answer goes out at once, whatever came before it.
            const int on = 1;
            setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            // One thread for each connection, so that a client's parallel connections are served
            // side by side. Capturing `this` in a detached thread holds because the loop never
            // ends: the server object lives as long as its process.
            std::thread([this, connection] { converse(connection); }).detach();
        }
    }

    // Serves one connection: after the handshake it takes requests from `received` one by one and
    // answers each in order, until the client closes or a write fails. A request is taken to end
    // at its blank line, so one with a body would have that body read as the next request.
    void converse(int connection) {
        SSL* const tls = SSL_new(context_);
        SSL_set_fd(tls, connection);
        if (SSL_accept(tls) == 1) {
            std::string received;
            char buffer[16 * 1024];
            while (true) {
                const std::size_t end = received.find("\r\n\r\n");
                if (end == std::string::npos) {
                    const int got = SSL_read(tls, buffer, sizeof buffer);
                    if (got <= 0) break;
                    received.append(buffer, static_cast<std::size_t>(got));
                    continue;
                }
                // The path lies between the first two spaces: in "GET /small HTTP/1.1" the first
                // space is at 3, so the path starts at 4 and is "/small".
                const std::size_t start = received.find(' ') + 1;
                const std::string path = received.substr(start, received.find(' ', start) - start);
                // Drops only this request's head; whatever was read beyond it is the start of the
                // next one and has to stay.
                received.erase(0, end + 4);
                if (!answer(tls, path)) break;
            }
        }
        // SSL_set_fd leaves the descriptor in the caller's ownership, so freeing the session does
        // not close it.
        SSL_free(tls);
        close(connection);
    }

    // Chooses the answer by the path's beginning; a path that matches neither prefix gets the
    // small JSON. False means that the connection can no longer be used.
    bool answer(SSL* tls, const std::string& path) {
        if (path.starts_with("/body/")) {
            const std::size_t size = std::stoull(path.substr(6));
            const std::string head =
                "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                std::to_string(size) + "\r\n\r\n";
            if (!send(tls, head)) return false;
            // One shared piece, never changed after it is made, so that all connections can send
            // from it at once and a large body is never held whole in the server. For 500,000,000
            // bytes it is sent 476 times in full, and then its first 877,824 bytes.
            static const std::string piece(1 << 20, 'b');
            for (std::size_t sent = 0; sent < size; sent += piece.size()) {
                if (!send(tls, std::string_view(piece).substr(0, std::min(piece.size(), size - sent))))
                    return false;
            }
            return true;
        }
        if (path.starts_with("/chunked/")) return send(tls, chunked(path));
        // The stated length must match the JSON's 13 bytes exactly: on a kept connection a client
        // would otherwise take the start of the next answer for the body, or wait for bytes that
        // never come.
        return send(tls,
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 13\r\n\r\n"
                    "{\"id\": \"abc\"}");
    }

    // Writes all of `bytes`, at most 1 MiB a call since SSL_write counts in int. Empty input
    // succeeds without a write.
    static bool send(SSL* tls, std::string_view bytes) {
        while (!bytes.empty()) {
            const int sent =
                SSL_write(tls, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)));
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // Made once for each shape.
    const std::string& chunked(const std::string& path) {
        // Held while an answer is being built, so two connections asking for the same path cannot
        // both fill it. The reference returned stays good after the lock is released: a std::map
        // does not move its entries when others are added, and a filled entry is not changed
        // again.
        const std::lock_guard lock(mutex_);
        std::string& bytes = chunked_[path];
        if (bytes.empty()) {
            const std::size_t slash = path.rfind('/');
            // For "/chunked/16777216/16" the nine characters of "/chunked/" are skipped, the last
            // slash is at 17, and so the size is 16777216 and the chunk 16. The chunk must not be
            // 0, since the size is divided by it below.
            const std::size_t size = std::stoull(path.substr(9, slash - 9));
            const std::size_t chunk = std::stoull(path.substr(slash + 1));
            char length[32];
            // Chunk lengths are hexadecimal on the wire: 16 becomes "10", and 1 stays "1".
            std::snprintf(length, sizeof length, "%zx\r\n", chunk);
            bytes =
                "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: "
                "chunked\r\n\r\n";
            // The 8 bytes beyond each chunk's data leave room for its two line ends and a length
            // of up to four hex digits. A 1-byte chunk takes 6 bytes in all, so 1 MiB of body
            // becomes about 6 MiB of answer.
            bytes.reserve(size / chunk * (chunk + 8) + 64);
            // Every chunk is sent full, so the body has exactly the size asked for only when the
            // chunk divides it evenly.
            for (std::size_t sent = 0; sent < size; sent += chunk)
                bytes.append(length).append(chunk, 'c').append("\r\n");
            // The chunk of length 0 ends the body, which lets the connection be kept without a
            // Content-Length.
            bytes += "0\r\n\r\n";
        }
        return bytes;
    }

    SSL_CTX* const context_;
    std::mutex mutex_;
    // Whole answers, heads included, by path; guarded by `mutex_`.
    std::map<std::string, std::string> chunked_;
};

// Processor time used so far by all threads of this process. Only the difference of two readings
// is of use; time spent asleep waiting for the server does not count.
double processor_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// One way of making requests. `sequential` makes them one after another on a kept connection and gives
// each one's time; `burst` makes them all at once and gives the time until all have been answered;
// `fetch` gives the body's size.
class Client {
public:
    virtual ~Client() = default;
    virtual std::vector<double> sequential(const std::string& path, int count) = 0;
    // Where this is false, `run` does not call `burst`, and the row's samples for that side stay
    // empty.
    virtual bool can_burst() const { return true; }
    virtual double burst(const std::string& path, int count) = 0;
    virtual std::size_t fetch(const std::string& path) = 0;
};

// For the clients that answer on the event loop: `start` makes one request and calls its `done` once it
// has been answered.
using Start = std::function<void(std::function<void()> done)>;

// Each answer's callback records its time and starts the next request, so there is never more than
// one under way. The callbacks refer to locals of this function, which live until the loop has
// quit. `done` must come from the event loop and not from within `start`: a quit before `exec` has
// no effect, and the loop would then wait for ever. At least one request is made, even for a count
// of 0.
std::vector<double> one_after_another(int count, const Start& start) {
    std::vector<double> times;
    QEventLoop loop;
    std::function<void()> next = [&] {
        const auto began = std::chrono::steady_clock::now();
        // `began` is copied, since the call of `next` that holds it has returned by the time the
        // answer comes.
        start([&, began] {
            times.push_back(milliseconds_since(began));
            static_cast<int>(times.size()) < count ? next() : loop.quit();
        });
    };
    next();
    loop.exec();
    return times;
}

// Starts every request before the loop runs, then waits for the last answer. The count must be
// above 0, or nothing would ever quit the loop. `left` needs no lock because the answers come on
// this thread's event loop.
double all_at_once(int count, const Start& start) {
    const auto began = std::chrono::steady_clock::now();
    int left = count;
    QEventLoop loop;
    for (int i = 0; i < count; ++i) {
        start([&] {
            if (--left == 0) loop.quit();
        });
    }
    loop.exec();
    return milliseconds_since(began);
}

// Room for the largest body asked for: 600 << 20 is 629,145,600 bytes, against 500,000,000.
constexpr AnswerLimits whole{
    .most_body_bytes = 600 << 20, .deadline_ms = 600'000, .transfer_timeout_ms = 60'000};

// A client that answers on the event loop.
class EventLoopClient : public Client {
public:
    std::vector<double> sequential(const std::string& path, int count) override {
        return one_after_another(count, start(path));
    }
    double burst(const std::string& path, int count) override { return all_at_once(count, start(path)); }

protected:
    // Gives a function that makes one request for `path` each time it is called, so it must be
    // callable again while earlier requests are still under way.
    virtual Start start(const std::string& path) = 0;
};

class Ours final : public EventLoopClient {
public:
    explicit Ours(QUrl base) : base_(std::move(base)) {}

    // Waits in a local event loop for the one answer. A failed one leaves the size at 0, which the
    // caller sees as a body that came short.
    std::size_t fetch(const std::string& path) override {
        std::size_t size = 0;
        QEventLoop loop;
        http_.send({.url = url(path)}, whole)
            .then(QtFuture::Launch::Sync, [&](const Result<HttpAnswer>& answer) {
                if (answer) size = static_cast<std::size_t>(answer->body.size());
                loop.quit();
            });
        loop.exec();
        return size;
    }

private:
    QUrl url(const std::string& path) const { return base_.resolved(QUrl(QString::fromStdString(path))); }
    Start start(const std::string& path) override {
        return [this, url = url(path)](std::function<void()> done) {
            http_.send({.url = url}, whole)
                .then(QtFuture::Launch::Sync,
                      [done = std::move(done)](const Result<HttpAnswer>&) { done(); });
        };
    }

    QUrl base_;
    HttpClient http_;
};

class QtManager final : public EventLoopClient {
public:
    explicit QtManager(QUrl base) : base_(std::move(base)) {}

    std::size_t fetch(const std::string& path) override {
        std::size_t size = 0;
        QEventLoop loop;
        QNetworkReply* const reply = manager_.get(request(path));
        // `finished` comes after an error too, so the loop ends either way. The reply is deleted
        // later, not here, because it is still emitting this signal.
        QObject::connect(reply, &QNetworkReply::finished, [&, reply] {
            size = static_cast<std::size_t>(reply->readAll().size());
            reply->deleteLater();
            loop.quit();
        });
        loop.exec();
        return size;
    }

private:
    Start start(const std::string& path) override {
        return [this, path](std::function<void()> done) {
            QNetworkReply* const reply = manager_.get(request(path));
            QObject::connect(reply, &QNetworkReply::finished, [reply, done = std::move(done)] {
                // The bytes are dropped, but taking them out of the reply is part of what a caller
                // of the manager pays for.
                reply->readAll();
                reply->deleteLater();
                done();
            });
        };
    }
    QNetworkRequest request(const std::string& path) const {
        QNetworkRequest request(base_.resolved(QUrl(QString::fromStdString(path))));
        // The server speaks HTTP/1.1 only; this keeps the manager from offering HTTP/2.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        return request;
    }

    QUrl base_;
    QNetworkAccessManager manager_;
};

// libcurl's write callback: it may be called many times for one body. Returning any other number
// than the bytes given would make libcurl abort the transfer.
std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// An easy handle that keeps its connection from one request to the next, and its body.
struct EasyHandle {
    // libcurl copies the authority and the URL, so neither has to outlive the call. It keeps the
    // address of `body`, however, so an EasyHandle must stay where it was made and must not be
    // copied.
    EasyHandle(const std::string& authority, const std::string& url) : handle(curl_easy_init()) {
        curl_blob blob{
            .data = const_cast<char*>(authority.data()), .len = authority.size(), .flags = CURL_BLOB_COPY};
        curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
        curl_easy_setopt(handle, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_3);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, keep_body);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    }
    ~EasyHandle() { curl_easy_cleanup(handle); }
    // Call before each transfer: without it the new body would be appended to the last one. The
    // other options stay set on the handle.
    void aim(const std::string& url) {
        // A body of its own for each answer, as a caller that keeps it needs, and as ours and Qt's manager
        // give: a buffer kept from the last answer would spare libcurl the memory that a new body takes.
        std::string().swap(body);
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    }

    CURL* handle;
    std::string body;
};

class CurlEasy final : public Client {
public:
    // `easy_` is given the member `base_`, not the parameter, which has been moved from; this
    // relies on `base_` being declared first.
    CurlEasy(std::string authority, std::string base) : base_(std::move(base)), easy_(authority, base_) {}

    std::vector<double> sequential(const std::string& path, int count) override {
        std::vector<double> times;
        for (int i = 0; i < count; ++i) {
            const auto start = std::chrono::steady_clock::now();
            easy_.aim(base_ + path);
            curl_easy_perform(easy_.handle);
            times.push_back(milliseconds_since(start));
        }
        return times;
    }
    bool can_burst() const override { return false; }
    // Not measured: an easy handle makes one blocking transfer at a time.
    double burst(const std::string&, int) override { return 0; }
    std::size_t fetch(const std::string& path) override {
        easy_.aim(base_ + path);
        curl_easy_perform(easy_.handle);
        return easy_.body.size();
    }

private:
    std::string base_;
    EasyHandle easy_;
};

class CurlMulti final : public Client {
public:
    // The same number of connections as Qt's manager opens to one host over HTTP/1.1. In a burst
    // of 64 the other 58 transfers wait in libcurl's queue.
    static constexpr int most_per_host = 6;

    CurlMulti(std::string authority, std::string base)
        : authority_(std::move(authority)), base_(std::move(base)), multi_(curl_multi_init()) {
        curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, long{most_per_host});
    }
    // The easy handles have to be cleaned up before the multi handle. Left to the members' own
    // destruction, they would go after it.
    ~CurlMulti() override {
        handles_.clear();
        curl_multi_cleanup(multi_);
    }

    std::vector<double> sequential(const std::string& path, int count) override {
        std::vector<double> times;
        for (int i = 0; i < count; ++i) {
            const auto start = std::chrono::steady_clock::now();
            run(path, 1);
            times.push_back(milliseconds_since(start));
        }
        return times;
    }
    double burst(const std::string& path, int count) override {
        const auto start = std::chrono::steady_clock::now();
        run(path, count);
        return milliseconds_since(start);
    }
    std::size_t fetch(const std::string& path) override {
        run(path, 1);
        // `run` with a count of 1 uses the first handle, so the body is there.
        return handles_.front()->body.size();
    }

private:
    // Makes `count` transfers at once and returns when all have ended. Handles are made on first
    // need and kept, so after the warm-up's burst no later run has to make any. Open connections
    // belong to the multi handle and outlast a transfer's removal from it.
    void run(const std::string& path, int count) {
        while (static_cast<int>(handles_.size()) < count)
            handles_.push_back(std::make_unique<EasyHandle>(authority_, base_ + path));
        for (int i = 0; i < count; ++i) {
            handles_[static_cast<std::size_t>(i)]->aim(base_ + path);
            curl_multi_add_handle(multi_, handles_[static_cast<std::size_t>(i)]->handle);
        }
        // Each handle leaves as soon as it is done, as an application's loop takes its results.
        int running = count;
        // Counts handles still to be taken out, not transfers still running: each must have left
        // the multi handle before the next run can add it again.
        int left = count;
        while (left > 0) {
            curl_multi_perform(multi_, &running);
            int queued = 0;
            while (CURLMsg* const message = curl_multi_info_read(multi_, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                // The message is no longer valid after this call, so its handle is read first and
                // nothing of it later.
                curl_multi_remove_handle(multi_, message->easy_handle);
                --left;
            }
            // Sleeps until a socket is ready, or for a second at most; spinning instead would show
            // up as processor time. It is skipped after the last answer, when there is nothing
            // left to wait for.
            if (left > 0) curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
    }

    std::string authority_;
    std::string base_;
    CURLM* const multi_;
    std::vector<std::unique_ptr<EasyHandle>> handles_;
};

// The order is shared by `side_names`, the clients made in `run` and each row's samples; `sides`
// is their count and must stay last.
enum Side { ours, qt, easy, multi, sides };
constexpr const char* side_names[sides] = {"ours", "Qt's manager", "libcurl easy", "libcurl multi"};

// One figure measured for each side. Sample i of every side that has samples comes from the same
// round, which lets them be compared in pairs.
struct Row {
    std::string what;
    std::string unit;
    double limit;  // Of ours over libcurl.
    std::vector<double> samples[sides];
};

// Ours beside each of the others: within the limit of libcurl's and ahead of Qt's manager. For throughput,
// the larger is the better.
bool report_row(const Row& row, bool larger_is_better) {
    const auto figure = [&](Side side) { return median(row.samples[side]); };
    // Ratios round by round, so that a slow spell of the machine weighs on both halves of a pair.
    // Above 1 means ours costs more, whichever way the unit runs: 800 MB/s against 1000 gives
    // 1.25. Pairs with a zero are left out.
    const auto ratios = [&](Side side) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < row.samples[ours].size() && i < row.samples[side].size(); ++i) {
            const double our = row.samples[ours][i], their = row.samples[side][i];
            if (our > 0 && their > 0) ratios.push_back(larger_is_better ? their / our : our / their);
        }
        return ratios;
    };
    bool within = true;
    for (const Side side : {easy, multi, qt}) {
        // libcurl's easy interface has no samples for the burst.
        if (row.samples[side].empty()) continue;
        const double limit = side == qt ? 1.0 : row.limit;
        // Ours as a multiple of the other's median: 0.5 ms against 0.4 gives 1.25. Since it is
        // already a ratio, the reference passed on is 1.
        const double ours_cost = larger_is_better ? figure(side) / figure(ours) : figure(ours) / figure(side);
        within &= report({.what = row.what + (larger_is_better ? " (as time)" : ""),
                          .ours = ours_cost,
                          .reference_name = std::string(side_names[side]) + " " +
                                            std::to_string(figure(side)) + " " + row.unit,
                          .reference = 1.0,
                          .limit = limit,
                          .unit = "x",
                          .ratios = ratios(side)});
    }
    std::printf("    ours: %.3f %s\n", figure(ours), row.unit.c_str());
    return within;
}

int run(int argc, char** argv) {
    const test::TestCertificates& certificates = test::test_certificates();
    pid_t child = 0;
    // Forked before Qt's application and libcurl are set up, so that the child inherits nothing of
    // their state. It has the certificates from its copy of this process's memory.
    const int port = Server::start(certificates.trusted, child);
    if (port == 0) return 1;
    // Made only after the port is known to be good: a failed fork leaves `child` at -1, and a kill
    // of -1 would go to every process that this user may signal. Being declared before the
    // clients, it runs after they are destroyed.
    const auto stop = qScopeGuard([child] {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    });

    QCoreApplication application(argc, argv);
    // Has to precede the first request, since Qt's requests take the default configuration in
    // force. The libcurl clients are given the same authority directly.
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.addCaCertificates(QSslCertificate::fromData(certificates.authority));
    QSslConfiguration::setDefaultConfiguration(trusting);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    const std::string base = "https://127.0.0.1:" + std::to_string(port);
    const std::string authority = certificates.authority.toStdString();
    std::unique_ptr<Client> clients[sides] = {std::make_unique<Ours>(QUrl(QString::fromStdString(base))),
                                              std::make_unique<QtManager>(QUrl(QString::fromStdString(base))),
                                              std::make_unique<CurlEasy>(authority, base),
                                              std::make_unique<CurlMulti>(authority, base)};

    constexpr int calls = 200;
    constexpr int at_once = 64;
    Row kept{"GET on a kept connection, p50", "ms", 1.25};
    Row processor{"the same, processor per call", "ms", 1.25};
    Row burst{"64 calls at once to one origin, warm", "ms", 1.1};
    Row bytes{"1 MB in 1-byte chunks", "ms", 1.25};
    Row sixteens{"16 MB in 16-byte chunks", "ms", 1.25};
    Row large{"500 MB body in memory", "MB/s", 1.25};
    for (auto& client : clients) {  // Warm: connections open, sessions made.
        client->sequential("/small", 10);
        // The burst opens the further connections that a sequential run never needs, and makes the
        // multi client's 64 handles.
        if (client->can_burst()) client->burst("/small", at_once);
    }
    for (int round = 0; round < 15; ++round) {
        // The sides take turns within each round, so that a drift in the machine's speed is spread
        // over all of them.
        for (int side = 0; side < sides; ++side) {
            Client& client = *clients[side];
            const double before = processor_ms();
            const std::vector<double> times = client.sequential("/small", calls);
            // Read before the burst below, so only the sequential calls are in it: the difference
            // is divided by 200 to give the time of one.
            processor.samples[side].push_back((processor_ms() - before) / calls);
            kept.samples[side].push_back(median(times));
            if (client.can_burst()) burst.samples[side].push_back(client.burst("/small", at_once));
        }
    }
    // HALVORUNE_BENCH_QUICK: the small calls alone.
    const int body_rounds = qEnvironmentVariableIsSet("HALVORUNE_BENCH_QUICK") ? 0 : 5;
    for (int round = 0; round < body_rounds; ++round) {
        for (int side = 0; side < sides; ++side) {
            // The size expected must agree with the one in the path, as it is what the body is
            // checked against.
            for (const auto& [row, path, size] : {std::tuple{&bytes, "/chunked/1048576/1", 1u << 20},
                                                  {&sixteens, "/chunked/16777216/16", 16u << 20}}) {
                const auto start = std::chrono::steady_clock::now();
                if (clients[side]->fetch(path) != size)
                    std::printf("%s: %s came short\n", side_names[side], path);
                row->samples[side].push_back(milliseconds_since(start));
            }
        }
    }
    // Three rounds where the chunked bodies have five, and none in a quick run.
    for (int round = 0; round < body_rounds * 3 / 5; ++round) {
        for (int side = 0; side < sides; ++side) {
            constexpr std::size_t size = 500'000'000;
            const auto start = std::chrono::steady_clock::now();
            if (clients[side]->fetch("/body/" + std::to_string(size)) != size)
                std::printf("%s: 500 MB came short\n", side_names[side]);
            // Bytes by 1000 and then by milliseconds is MB/s: 500,000,000 bytes in 400 ms gives
            // 1250.
            large.samples[side].push_back(static_cast<double>(size) / 1e3 / milliseconds_since(start));
        }
    }

    bool within = true;
    for (const Row* row : {&kept, &processor, &burst}) within &= report_row(*row, false);
    // In a quick run these rows have no samples, so there are no medians to take.
    if (body_rounds > 0) {
        for (const Row* row : {&bytes, &sixteens}) within &= report_row(*row, false);
        within &= report_row(large, true);
    }
    // The exit status tells a caller whether every comparison kept its limit.
    return within ? 0 : 1;
}

}  // namespace
}  // namespace halvorune::bench

int main(int argc, char** argv) {
    return halvorune::bench::run(argc, argv);
}
