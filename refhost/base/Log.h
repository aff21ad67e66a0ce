#pragma once

#include <fmt/core.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace refhost
{

/// The program's log: one line per event on standard error, with the time (ISO 8601 with UTC offset), the
/// level and the thread.
///
///     Log::info("listening on {}:{}", address, port);
///     Log::warning("{}: no such stream: {}", peer, Log::safe(url));
///
/// Control characters of a message are escaped, so a message cannot forge a line, and its credentials are
/// masked. Pass text from the network through safe(), which also bounds the length and masks before it cuts.
///
/// Threads: any. Below the enabled level a call costs one atomic load and formats nothing.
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

    /// Enables events of `level` and worse. Default: `info`.
    static void setLevel(Level level);

    /// Finds a level by name: "trace", "debug", "info", "warning", "error" or "off".
    /// \returns nothing for other names
    static std::optional<Level> levelNamed(std::string_view name);

    static bool enabled(Level level);

    /// Writes one finished message, masked as by mask(), if `level` is enabled.
    static void write(Level level, std::string_view text);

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

    /// For events that clients can provoke at will: writes at most one message of a kind in ten seconds.
    /// Suppressed ones are counted; "KIND: N more within 10 s" follows when the time is over.
    /// \param kind  readable name of the kind, such as "connections turned away"; a constant
    template <typename... Args>
    static void limited(Level level, std::string_view kind, fmt::format_string<Args...> format,
                        Args&&... args)
    {
        if (admitted(level, kind))
        {
            write(level, formatted(format, fmt::make_format_args(args...)));
        }
    }

    /// Writes the counts of limited() whose time is over; called about once a second. Without a call, a count
    /// is written with the next message of its kind.
    static void reportLimited();

    /// Writes the log on a thread of its own while an object of this class lives, so that no caller waits for
    /// a stalled output. When the queue is full, lines are dropped and counted (\see LogWriter). The
    /// destructor waits at most one second for queued lines. At most one object exists at a time.
    class Background
    {
    public:
        Background();
        ~Background();
        Background(const Background&) = delete;
        Background& operator=(const Background&) = delete;
    };

    /// Makes `text` safe to log: masks credentials as mask() does, writes control characters and bytes above
    /// 126 as \xNN, and replaces everything beyond `maxBytes` bytes by "…".
    static std::string safe(std::string_view text, std::size_t maxBytes = 200);

    /// Masks credentials: the user information of URLs ("rtsp://user:pass@host/" → "rtsp://***@host/"), the
    /// values of parameters with names of secrets ("password=x" → "password=***"), the rest of a line after
    /// "Authorization:", and every text given to hide(). Where unescaped '/', '?', '#' or '@' make the end of
    /// a URL's user information ambiguous, everything up to its last '@' is masked.
    static std::string mask(std::string_view text);

    /// As mask(), for a text that is a single URL, even one that holds blanks or quotes.
    static std::string maskUrl(std::string_view url);

    /// \returns the user information that maskUrl() masks, a view into `url`; empty when there is none or
    ///     `url` has no scheme
    static std::string_view userInfo(std::string_view url);

    /// Makes mask() mask `secret` wherever it occurs from now on, such as a password with a blank, at which
    /// mask() would stop. Empty texts, and those beyond 4096, are ignored.
    static void hide(std::string_view secret);

private:
    static void print(Level level, fmt::string_view format, fmt::format_args args);
    static std::string formatted(fmt::string_view format, fmt::format_args args);
    static bool admitted(Level level, std::string_view kind);
};

}  // namespace refhost
