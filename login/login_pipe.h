// The messages between the program and its login browser process, one per line over the
// child's standard input and output. A line is a kind and its fields separated by tabs; in
// fields, "%", tab, CR, LF and the zero byte travel as %XX, so any cookie bytes pass.
//
// Browser -> program:  loaded <0|1>            the login page finished loading (1 = ok)
//                      cookie <name> <value> <httpOnly 0|1>
//                                              the browser holds this platform cookie now
//                      cookie-gone <name>      the browser dropped it
//                      login-pressed           "登录成功点我" was pressed
// Program -> browser:  cookie <name> <value> <httpOnly 0|1>
//                                              keep this platform cookie too
//                      attempt-done            the login attempt is over; the button works again
//                      raise                   bring the login window to the front
//                      close                   close the login window and end
//
// The cookies are the seller's session: neither side logs or stores the lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvalo::loginpipe {

inline constexpr std::string_view kLoaded = "loaded";
inline constexpr std::string_view kCookie = "cookie";
inline constexpr std::string_view kCookieGone = "cookie-gone";
inline constexpr std::string_view kLoginPressed = "login-pressed";
inline constexpr std::string_view kAttemptDone = "attempt-done";
inline constexpr std::string_view kRaise = "raise";
inline constexpr std::string_view kClose = "close";

// No real line comes near this; a longer one means the peer is broken.
inline constexpr std::size_t kMaxLineBytes = 1 << 20;

struct Message {
    std::string kind;
    std::vector<std::string> fields;
    bool operator==(const Message&) const = default;
};

// The line of a message, "\n" included.
std::string encode(const Message& message);
// The message of one line (without its "\n"); nothing for an empty line or a bad escape.
std::optional<Message> decode(std::string_view line);

// Cuts the bytes read from the pipe into lines, whatever the pieces they arrive in.
class LineReader {
  public:
    void feed(std::string_view bytes);
    // The next whole line without its "\n", or nothing until one has arrived.
    std::optional<std::string> nextLine();
    // A line grew past kMaxLineBytes; the reader then drops everything.
    bool broken() const { return broken_; }

  private:
    std::string pending_;
    std::size_t start_ = 0;
    bool broken_ = false;
};

}  // namespace korvalo::loginpipe
