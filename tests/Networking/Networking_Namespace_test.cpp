// What needs a network of its own: an https server on port 443, reached through an http:// URL
// (which goes as https), and a broadcast that comes back over loopback. The test runs itself again
// inside a private network namespace (unshare -rn) where binding 443 and routing broadcasts to
// loopback are allowed; without user namespaces it is skipped.
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Error.h"
#include "Function/Function_DS.h"
#include "Function/Function_Register.h"
#include "Networking/HttpTestServer.h"
#include "Networking/Networking_Async.h"
#include "Networking/Networking_HTTP.h"
#include "Networking/Networking_Network.h"
#include "Networking/Networking_Socket.h"
#include "Networking/Networking_Startup.h"
#include "Support/BuiltinCaller.h"
#include "Support/DS_Common.h"
#include "Support/DS_Map.h"
#include "Support/FileTestRoot.h"

#include <cstdlib>
#include <string>

namespace
{
// Starts at zero and is never reset, so the exact count checked in Inside holds because the inner
// process is started for a single test.
int g_DataEvents = 0;
void CountData(bool data)
{
    g_DataEvents += data ? 1 : 0;
}

class PrivateNetwork : public FileTestRoot, public BuiltinCaller
{
  protected:
    // Also runs in the outer process, where Inside was never called, so each call here has to cope
    // with a layer that was not started. The network layers go down before the buffers and maps
    // are freed.
    void TearDown() override
    {
        HTTP_Shutdown();
        Network_Shutdown();
        Network_SetEventRunner(nullptr);
        Value_Release(last);
        Buffer_FreeAll();
        DsTables_Reset();
        Code_Function_Free();
        Error_SetTestCapture(false);
        Error_ResetState();
        FileTestRoot::TearDown();
    }
    void Inside()
    {
        Code_Function_Free();
        Error_SetTestCapture(true);
        FileFunctions_Register();
        BufferFunctions_Register();
        NetworkingFunctions_Register();
        Network_SetEventRunner(CountData);
        const char* cert = std::getenv("VANTOR_NETNS_CERT");
        const char* key = std::getenv("VANTOR_NETNS_KEY");
        ASSERT_TRUE(cert && key);
        // OpenSSL reads its default trust list from this variable. Pointing it at the self-signed
        // certificate makes that certificate its own root, so it must be set before the first
        // request.
        setenv("SSL_CERT_FILE", cert, 1);
        HttpTestServer server;
        ASSERT_TRUE(server.Start(root, cert, key, 443));
        double id = Real("http_get", {S("http://localhost:443/hello")});
        HTTP_REQ_CONTEXT* r = Async_FindRequest(int32_t(id));
        ASSERT_NE(r, nullptr);
        // Threads are reaped on each pass while the status is polled, for 3000 waits of 5 ms,
        // about 15 seconds at most.
        for (int i = 0; i < 3000 && r->status != ASYNC_STATUS_FINISHED; ++i)
        {
            HTTP_ReapThreads();
            usleep(5000);
        }
        ASSERT_EQ(r->status, ASYNC_STATUS_FINISHED);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(r->data), size_t(r->received)), "hi there")
            << "spoken as https: a plain request would get no answer from the TLS server";

        double udp = Real("network_create_server", {R(1), R(0), R(4)});
        ASSERT_GE(udp, 0);
        // The server was created with port 0, so the system picked the port and it has to be read
        // back from the socket.
        int port = NetworkSlots[int(udp)].server->m_socket->m_port;
        double client = Real("network_create_socket", {R(1)});
        double buffer = Real("buffer_create", {R(3), R(BUFFER_FIXED), R(1)});
        // The result is 3, the payload alone, with no 12-byte packet header counted.
        EXPECT_EQ(Real("network_send_broadcast", {R(client), R(port), R(buffer), R(3)}), 3);
        for (int i = 0; i < 2000 && g_DataEvents == 0; ++i)
        {
            Network_Update();
            usleep(2000);
        }
        EXPECT_EQ(g_DataEvents, 1);
    }
};

TEST_F(PrivateNetwork, Port443GoesAsHttpsAndBroadcastsArrive)
{
    // The variable marks the inner run. Without this branch the child would start another child of
    // itself, and so on.
    if (std::getenv("VANTOR_IN_NETNS"))
    {
        Inside();
        return;
    }
    if (std::system("unshare -rn true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no private network namespaces";
    std::string cert = root + "/cert.pem", key = root + "/key.pem";
    std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -addext "
                       "subjectAltName=DNS:localhost -keyout '" + key + "' -out '" + cert + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no openssl";
    char self[4096];
    // readlink writes no terminator, so one byte is held back for the one added below.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    // A new namespace starts with loopback down and no routes, so both are set up before the test
    // runs. The exec makes the shell's exit status that of the test. The filter repeats this
    // test's name and must change with it.
    std::string run = "unshare -rn sh -c 'ip link set lo up && ip route add 255.255.255.255/32 dev lo && "
                      "VANTOR_IN_NETNS=1 VANTOR_NETNS_CERT=" + cert + " VANTOR_NETNS_KEY=" + key +
                      " exec " + std::string(self) + " --gtest_filter=PrivateNetwork.Port443GoesAsHttpsAndBroadcastsArrive' > '" + root +
                      "/inner.log' 2>&1";
    int status = std::system(run.c_str());
    std::string inner = ReadText(root + "/inner.log");
    EXPECT_EQ(status, 0) << inner;
    // A zero exit status is not enough: a filter that matches nothing, or a skipped inner test,
    // also exits with 0 but does not report one passed test.
    EXPECT_NE(inner.find("[  PASSED  ] 1 test"), std::string::npos) << inner;
}
} // namespace
