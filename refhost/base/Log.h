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

    /// For events that others can provoke at will: writes at most one message of a `kind` in ten seconds.
    /// Those left out are counted; "KIND: N more within 10 s" follows when the time is over. \param kind
    /// names the kind for readers, such as "connections turned away"; a constant of the caller's
    template <typename... Args>
    static void limited(Level level, std::string_view kind, fmt::format_string<Args...> format,
                        Args&&... args)
    {
        if (admitted(level, kind))
        {
            write(level, formatted(format, fmt::make_format_args(args...)));
        }
    }

    /// Writes the counts of limited() whose time is over. Somebody calls it about once a second; without,
    /// they come with the next message of their kind.
    static void reportLimited();

    /// While an object of this class lives, the log is written by a thread of its own, so that whoever logs
    /// never waits for a stalled output. Lines that find the queue full are lost and counted (\see
    /// LogWriter). Its end waits a second at most for what is not yet written. One at a time.
    class Background
    {
    public:
        Background();
        ~Background();
        Background(const Background&) = delete;
        Background& operator=(const Background&) = delete;
    };

    /// What of `text` may stand in a log: credentials masked as mask() does, control characters and bytes
    /// above 126 written as \xNN, and "…" in the place of what is beyond `longest` bytes.
    static std::string safe(std::string_view text, std::size_t longest = 200);

    /// Hides credentials: the user information of URLs ("rtsp://user:pass@host/" → "rtsp://***@host/"), the
    /// values of parameters named as secrets are ("password=x" → "password=***"), whatever follows
    /// "Authorization:" on its line, and what hide() was given. A URL whose user information may reach beyond
    /// its authority, because '/', '?', '#' or '@' stand in it as they are, is hidden up to its last '@'.
    static std::string mask(std::string_view text);

    /// As mask(), of a text that is one URL from its start to its end, whatever blanks or quotes it holds.
    static std::string maskUrl(std::string_view url);

    /// \returns the user information that maskUrl() hides, a part of `url`; empty when there is none or `url`
    ///     has no scheme
    static std::string_view userInfo(std::string_view url);

    /// Has mask() hide `secret` wherever it stands from now on, such as a password that mask() would cut at
    /// a blank. An empty text is ignored, and so is what is beyond 4096 texts.
    static void hide(std::string_view secret);

private:
    static void print(Level level, fmt::string_view format, fmt::format_args args);
    static std::string formatted(fmt::string_view format, fmt::format_args args);
    static bool admitted(Level level, std::string_view kind);
};

}  // namespace refhost
