/*
 * Runs a small HTTPS server as a python3 child process for as long as the object lives. The
 * constructor makes a self-signed certificate and writes the script into the temporary folder,
 * spawns python3 with its standard output on a pipe, and blocks until the port number arrives
 * there. After that, url() builds addresses from the port, and the destructor kills and reaps the
 * child.
 */
#include "support/HttpsTestServer.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace lwtest {

namespace {

// Port 0 lets the system pick a free port, so servers of several programs can run side by side.
// Each request has its own thread, so a waiting /slow does not hold up the others. basename keeps
// /file/ requests inside the root folder.
const char serverScript[] = R"PY(
import http.server, os, ssl, sys, time
root, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]

class Handler(http.server.BaseHTTPRequestHandler):
    def reply(self, status, body=b""):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path.startswith("/file/"):
            name = os.path.basename(self.path[len("/file/"):])
            try:
                with open(os.path.join(root, name), "rb") as f:
                    self.reply(200, f.read())
            except OSError:
                self.reply(404)
        elif self.path == "/big":
            self.reply(200, b"x" * (2 << 20))
        elif self.path == "/slow":
            open(os.path.join(root, "slow-started"), "w").close()
            time.sleep(60)
            self.reply(200, b"{}")
        elif self.path.startswith("/status/"):
            self.reply(int(self.path[len("/status/"):]))
        else:
            self.reply(404)

    def log_message(self, *args):
        pass

class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

server = Server(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

} // namespace

HttpsTestServer::HttpsTestServer() {
    mRoot = mDir / "root";
    std::filesystem::create_directory(mRoot);
    mCert = mDir / "cert.pem";
    mKey = mDir / "key.pem";
    std::string output;
    // The certificate signs itself, so the same file serves clients as their CA file. The
    // subjectAltName entry is what they match the address against, and -nodes leaves the key
    // without a passphrase that python3 would have to ask for.
    const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1"
                                " -addext subjectAltName=IP:127.0.0.1 -keyout '" + mKey.string() + "' -out '" +
                                mCert.string() + "'";
    if (runCommand(command, &output) != 0) throw std::runtime_error("openssl failed: " + output);
    const std::filesystem::path script = mDir / "server.py";
    writeFile(script, serverScript);

    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; only the copy that adddup2 makes as its
    // standard output survives the exec.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // Clients that give up mid-reply make the server print tracebacks; they are expected.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{"python3", script.string(), mRoot.string(), mCert.string(), mKey.string()};
    // The pointers refer into the strings of args, which must stay unchanged until the spawn has
    // returned.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int err = posix_spawnp(&mPid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, the child holds the last one, so the read loop below
    // ends if python3 dies before printing a port.
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        mPid = -1;
        throw std::runtime_error("cannot start python3");
    }
    // The server prints its port once it listens.
    std::string line;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    mPort = std::atoi(line.c_str());
    // An empty or non-numeric line gives 0 from atoi. The child is ended here because a
    // constructor that throws gets no destructor call.
    if (mPort <= 0) {
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
        throw std::runtime_error("the test server did not start");
    }
}

HttpsTestServer::~HttpsTestServer() {
    // The check matters: kill with -1 would signal every process the user may signal.
    if (mPid > 0) {
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
    }
}

std::string HttpsTestServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(mPort) + path;
}

} // namespace lwtest
