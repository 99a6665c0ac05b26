// A loopback HTTP (or HTTPS) server in Python for the HTTP tests: started per fixture on a free
// port and killed afterwards. Routes: /hello (headers A, B, A again), /bytes?n=&len= (n bytes,
// Content-Length only when len=1), /echo (method, headers and body back), /redirect?to=,
// /loop, /lie (announces more than it sends), /slow?ms=, /endless?chunked= (a body that never
// ends, chunked when chunked=1), /announce?n=&send=&ms= (announces n bytes, sends `send` of
// them (1,000 unless given), waits ms and closes).
#pragma once
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

inline const char* kHttpServerScript = R"PY(
import http.server, socketserver, sys, time, ssl, urllib.parse
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def log_message(self, *a): pass
    def send(self, code, body, headers=(), length=True):
        self.send_response(code)
        for k, v in headers: self.send_header(k, v)
        if length: self.send_header('Content-Length', str(len(body)))
        else: self.send_header('Connection', 'close')
        self.end_headers()
        self.wfile.write(body)
        if not length: self.close_connection = True
    def do_any(self):
        u = urllib.parse.urlparse(self.path); q = dict(urllib.parse.parse_qsl(u.query))
        n = int(self.headers.get('Content-Length') or 0)
        body = self.rfile.read(n) if n else b''
        if u.path == '/hello':
            self.send(200, b'hi there', [('A', '1'), ('B', 'x: y'), ('A', '2')])
        elif u.path == '/bytes':
            data = bytes((i * 7) & 255 for i in range(int(q['n'])))
            self.send(200, data, length=q.get('len') == '1')
        elif u.path == '/echo':
            text = self.command + '\n' + ''.join(k + '=' + v + '\n' for k, v in self.headers.items() if k.startswith('X-')) + body.decode('latin-1')
            self.send(201, text.encode('latin-1'))
        elif u.path == '/redirect':
            self.send(302, b'', [('Location', q['to'])])
        elif u.path == '/loop':
            self.send(302, b'', [('Location', '/loop')])
        elif u.path == '/lie':
            self.send_response(200); self.send_header('Content-Length', '1000'); self.end_headers()
            self.wfile.write(b'only ten b'); self.wfile.flush(); self.close_connection = True
        elif u.path == '/endless':
            chunked = q.get('chunked') == '1'
            self.send_response(200)
            self.send_header('Transfer-Encoding', 'chunked') if chunked else self.send_header('Connection', 'close')
            self.end_headers()
            block = b'e' * 65536
            piece = b'%x\r\n' % len(block) + block + b'\r\n' if chunked else block
            try:
                while True: self.wfile.write(piece)
            except OSError: pass
            self.close_connection = True
        elif u.path == '/announce':
            self.send_response(200); self.send_header('Content-Length', q['n']); self.end_headers()
            self.wfile.write(b'a' * int(q.get('send', '1000'))); self.wfile.flush()
            time.sleep(int(q.get('ms', '1000')) / 1000.0); self.close_connection = True
        elif u.path == '/slow':
            time.sleep(int(q.get('ms', '1000')) / 1000.0); self.send(200, b'slow')
        else:
            self.send(404, b'no')
    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_any
class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
s = S(('127.0.0.1', int(sys.argv[2]) if len(sys.argv) > 2 else 0), H)
if len(sys.argv) > 3:
    c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); c.load_cert_chain(sys.argv[3], sys.argv[4])
    s.socket = c.wrap_socket(s.socket, server_side=True)
open(sys.argv[1] + '.tmp', 'w').write(str(s.server_address[1]))
import os; os.rename(sys.argv[1] + '.tmp', sys.argv[1])
s.serve_forever()
)PY";

class HttpTestServer
{
  public:
    // certificate and key: PEM files for an HTTPS server; empty for HTTP.
    bool Start(const std::string& folder, const std::string& certificate = "", const std::string& key = "",
               int fixedPort = 0)
    {
        script = folder + "/server.py";
        static int serial = 0; // unique across servers sharing a folder
        portFile = folder + "/port" + std::to_string(++serial);
        std::ofstream(script) << kHttpServerScript;
        unlink(portFile.c_str()); // a file left by an earlier run would name a stale port
        pid = fork();
        if (pid == 0)
        {
            std::string portText = std::to_string(fixedPort);
            if (certificate.empty())
                execlp("python3", "python3", script.c_str(), portFile.c_str(), portText.c_str(), nullptr);
            else
                execlp("python3", "python3", script.c_str(), portFile.c_str(), portText.c_str(), certificate.c_str(),
                       key.c_str(), nullptr);
            _exit(127);
        }
        for (int i = 0; i < 1000 && port == 0; ++i)
        {
            std::ifstream f(portFile);
            if (!(f >> port)) port = 0;
            if (port == 0) usleep(10000);
        }
        unlink(portFile.c_str());
        return port != 0;
    }
    void Stop()
    {
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
        port = 0;
    }
    ~HttpTestServer() { Stop(); }
    std::string Url(const std::string& path, const char* scheme = "http", const char* host = "127.0.0.1") const
    {
        return std::string(scheme) + "://" + host + ":" + std::to_string(port) + path;
    }
    int port = 0;

  private:
    pid_t pid = -1;
    std::string script, portFile;
};
