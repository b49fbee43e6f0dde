#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <chrono>
#include <thread>

// An HTTP server on a free loopback port for the cases the local service
// cannot produce on purpose (broken bodies, stalls, odd status codes).
class FakeHttpServer
{
public:
    FakeHttpServer()
        : server(std::make_unique<httplib::Server>())
    {
        // Idle keep-alive connections must not hold up stop().
        server->set_keep_alive_timeout(0);
        server->set_read_timeout(1, 0);
    }
    ~FakeHttpServer() { stop(); }

    void start()
    {
        port = server->bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server->listen_after_bind(); });
        while (!server->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    void stop()
    {
        if (thread.joinable()) {
            server->stop();
            thread.join();
        }
    }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }

    std::unique_ptr<httplib::Server> server;
    int port = 0;
    std::thread thread;
};
