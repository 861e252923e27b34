#pragma once
// A listener on 0.0.0.0: a URL to it reaches this machine but names no loopback host, so no
// credential may go there. It accepts nothing: a connection waits in its backlog, so reached()
// tells whether anything came at all, without a peer that answers.

#include "devserver/Server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace test_support {

class ElsewhereListener {
public:
    ElsewhereListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(fd_, 16) == 0 && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~ElsewhereListener() {
        if (fd_ >= 0) ::close(fd_);
    }
    ElsewhereListener(const ElsewhereListener&) = delete;
    ElsewhereListener& operator=(const ElsewhereListener&) = delete;

    [[nodiscard]] bool valid() const { return port_ > 0; }
    // Host and port, as a log line names them.
    [[nodiscard]] std::string host() const { return "0.0.0.0:" + std::to_string(port_); }
    [[nodiscard]] std::string url(const std::string& path) const { return "http://" + host() + path; }
    [[nodiscard]] bool reached() const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    // The devserver answers `method path` with a redirect here from now on.
    void redirectFrom(devserver::Server& server, const std::string& method, const std::string& path,
                      int status) const {
        const std::string to = url(path);
        server.route(method, path, [to, status](const devserver::Request&) {
            devserver::Reply reply;
            reply.status = status;
            reply.headers = {{"Location", to}};
            return reply;
        });
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace test_support
