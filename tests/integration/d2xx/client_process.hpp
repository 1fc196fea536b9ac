// d2xx_client as a second process on this test's emulated bus: it inherits
// the umockdev preload and the bus, takes lines on stdin and answers on
// stdout.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace rarizoz::d2xx::test {

class ClientProcess {
public:
    // Starts d2xx_client with these arguments.
    explicit ClientProcess(const std::vector<std::string>& args);
    // Kills a client that is still running.
    ~ClientProcess();
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The next line it printed, without the newline; empty at its end, or
    // when a guard of some seconds ran out, so that a hung client cannot hang
    // the test.
    std::string nextLine();
    // Lets a client started with --wait go on.
    void go();
    // Its exit status; -1 when it did not start.
    int wait();
    // Ends it at once (SIGKILL) and waits for it.
    void kill();

private:
    pid_t pid_ = -1;
    int toClient_ = -1;
    int fromClient_ = -1;
    std::string pending_;
};

} // namespace rarizoz::d2xx::test
