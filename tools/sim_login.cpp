// The ad platform's login as the simulator plays it: a login page whose form sets the session
// cookies (one of them HttpOnly), and the login-info request, which answers with a token only
// when the request carries the session cookies.
//
//   GET  /                          the login page (or "logged in" once the browser has a session)
//   POST /login                     form fields username, password: sets the cookies, back to /
//   GET  /bpenv/getLoginUserInfo.htm  {"code":"200","result":{...,"token":"…","memberId":…}}
//                                     and a cookie "sim_visit" (as the platform sets some),
//                                     or, without a session, {"code":"601",…} and no token
//
// One session per simulator: the first successful form submit creates random cookie values and
// registers them and the token in SimulatorState, so the report endpoints accept them too.
#include <mutex>
#include <random>
#include <string>

#include "tools/endpoint_groups.h"

namespace korvalo::sim {
namespace {

constexpr const char* kSessionCookie = "cookie2";  // HttpOnly
constexpr const char* kPageCookie = "_tb_token_";  // readable by the page's scripts

std::string randomHex(std::size_t digits) {
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    std::lock_guard guard(mutex);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < digits; ++i) out += hex[engine() % 16];
    return out;
}

std::string sessionValue(const SimulatorState& state, std::string_view name) {
    for (const auto& [n, v] : state.sessionCookies())
        if (n == name) return v;
    return {};
}

// The token belongs to the session cookie's value.
std::string tokenOfSession(const std::string& sessionCookieValue) {
    return "tk" + sessionCookieValue;
}

std::string loginPage(const std::string& notice) {
    return R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>直通车 登录（模拟平台）</title>
<style>
body { font-family: sans-serif; background: #f2f4f7; margin: 0; }
.bar { background: #ff5000; color: #fff; padding: 14px 32px; font-size: 20px; }
.box { width: 340px; margin: 40px auto; background: #fff; padding: 24px 32px;
       border-radius: 6px; box-shadow: 0 1px 4px rgba(0,0,0,.15); }
label { display: block; margin: 12px 0 4px; color: #333; }
input[type=text], input[type=password] { width: 100%; padding: 8px; box-sizing: border-box; }
button { margin-top: 18px; width: 100%; padding: 10px; background: #ff5000; color: #fff;
         border: 0; border-radius: 4px; font-size: 16px; }
.notice { color: #c00; margin-top: 10px; }
</style></head>
<body><div class="bar">直通车（模拟平台）</div>
<div class="box"><h3>登录</h3>
<form id="loginForm" method="post" action="/login">
<label for="username">账户名</label><input type="text" id="username" name="username">
<label for="password">密码</label><input type="password" id="password" name="password">
<button type="submit" id="loginButton">登录</button>
</form><div class="notice">)" +
           notice + R"(</div></div></body></html>)";
}

std::string loggedInPage() {
    return R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>直通车（模拟平台）</title></head>
<body style="font-family: sans-serif"><h2 id="welcome">已登录模拟平台</h2>
<p>请回到程序，点击“登录成功点我”。</p></body></html>)";
}

void registerLoginEndpoints(httplib::Server& server, SimulatorState& state) {
    server.Get("/", [&state](const httplib::Request& req, httplib::Response& res) {
        const bool loggedIn = state.cookieHeaderHasSession(req.get_header_value("Cookie"));
        res.set_content(loggedIn ? loggedInPage() : loginPage(""), "text/html; charset=utf-8");
    });

    server.Post("/login", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::string user = textParam(req, "username");
        const std::string password = textParam(req, "password");
        if (user.empty() || password.empty()) {
            res.set_content(loginPage("请输入账户名和密码"), "text/html; charset=utf-8");
            return;
        }
        static std::mutex creating;
        std::string session;
        std::string page;
        {
            std::lock_guard guard(creating);
            session = sessionValue(state, kSessionCookie);
            page = sessionValue(state, kPageCookie);
            if (session.empty()) {
                session = randomHex(32);
                page = randomHex(12);
                state.addSessionCookie(kSessionCookie, session);
                state.addSessionCookie(kPageCookie, page);
                state.addToken(tokenOfSession(session));
            }
        }
        res.headers.emplace("Set-Cookie",
                            std::string(kSessionCookie) + "=" + session + "; Path=/; HttpOnly");
        res.headers.emplace("Set-Cookie", std::string(kPageCookie) + "=" + page + "; Path=/");
        res.status = 302;
        res.set_header("Location", "/#!/home");
    });

    server.Get("/bpenv/getLoginUserInfo.htm", [&state](const httplib::Request& req,
                                                       httplib::Response& res) {
        if (state.replyBySwitches(res)) return;
        std::string body;
        if (state.cookieHeaderHasSession(req.get_header_value("Cookie"))) {
            // The platform's shape: Chinese as percent-encoded UTF-8 (模拟卖家).
            res.headers.emplace("Set-Cookie", "sim_visit=" + randomHex(8) + "; Path=/");
            body =
                R"({"code":"200","result":{"nickName":"%E6%A8%A1%E6%8B%9F%E5%8D%96%E5%AE%B6","token":")" +
                tokenOfSession(sessionValue(state, kSessionCookie)) + R"(","memberId":"1001"}})";
        } else {
            body =
                R"({"code":"601","msg":"%E7%94%A8%E6%88%B7%E6%9C%AA%E7%99%BB%E5%BD%95%E6%88%96%E8%80%85%E7%99%BB%E5%BD%95%E8%BF%87%E6%9C%9F"})";
        }
        state.padBody(body);
        res.set_content(body, "application/json; charset=utf-8");
    });
}

}  // namespace

KORVALO_SIMULATOR_GROUP(registerLoginEndpoints);

}  // namespace korvalo::sim
