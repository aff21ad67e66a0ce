#pragma once

#include <fmt/core.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace refhost
{

/// The program's log: one line an event on standard error, with the time (ISO 8601, with the offset from
/// UTC), the level and the thread.
///
///     Log::info("listening on {}:{}", address, port);
///     Log::warning("{}: no such stream: {}", peer, Log::safe(url));
///
/// A line can never be forged: control characters of a message are escaped when it is written. Text that came
/// from the network or holds a URL goes through safe(), which also masks credentials and bounds the length.
///
/// Threads: any. Below the set level a call costs one atomic load and formats nothing.
class Log
{
public:
    enum class Level
    {
        trace,
        debug,
        info,
        warning,
        error,
        off
    };

    /// Lets events of `level` and worse through; `info` at first.
    static void setLevel(Level level);

    /// \returns the level of that name ("trace", "debug", "info", "warning", "error", "off"), or nothing
    static std::optional<Level> levelNamed(std::string_view name);

    static bool enabled(Level level);

    /// Writes one finished message if `level` is enabled.
    static void write(Level level, std::string_view message);

    template <typename... Args>
    static void trace(fmt::format_string<Args...> format, Args&&... args)
    {
        print(Level::trace, format, fmt::make_format_args(args...));
    }
    template <typename... Args>
    static void debug(fmt::format_string<Args...> format, Args&&... args)
    {
        print(Level::debug, format, fmt::make_format_args(args...));
    }
    template <typename... Args>
    static void info(fmt::format_string<Args...> format, Args&&... args)
    {
        print(Level::info, format, fmt::make_format_args(args...));
    }
    template <typename... Args>
    static void warning(fmt::format_string<Args...> format, Args&&... args)
    {
        print(Level::warning, format, fmt::make_format_args(args...));
    }
    template <typename... Args>
    static void error(fmt::format_string<Args...> format, Args&&... args)
    {
        print(Level::error, format, fmt::make_format_args(args...));
    }

    /// What of `text` may stand in a log: credentials masked as mask() does, control characters and bytes
    /// above 126 written as \xNN, and "…" in the place of what is beyond `longest` bytes.
    static std::string safe(std::string_view text, std::size_t longest = 200);

    /// Hides credentials: the user information of URLs ("rtsp://user:pass@host/" → "rtsp://***@host/"), the
    /// values of parameters named as secrets are ("password=x" → "password=***"), and whatever follows
    /// "Authorization:" on its line.
    static std::string mask(std::string_view text);

private:
    static void print(Level level, fmt::string_view format, fmt::format_args args);
};

}  // namespace refhost
