#pragma once
// libmpv as the playback module hands it over (inside kit/media only). libmpv pulls in some
// 240 libraries (ffmpeg's whole tree) that cost a launch about 120 ms and tens of megabytes
// before main, while a launch may never play anything; so nothing of ours links it. A small
// module of ours that does (kit/media/mpv) is loaded when the first real movie is made, and
// gives back the functions the mpv backend calls.

#include <mpv/client.h>
#include <mpv/render.h>

namespace kit {

// The libmpv functions MpvMovie calls, named as libmpv names them.
struct MpvLibrary {
    decltype(&::mpv_create) mpv_create;
    decltype(&::mpv_initialize) mpv_initialize;
    decltype(&::mpv_terminate_destroy) mpv_terminate_destroy;
    decltype(&::mpv_set_option_string) mpv_set_option_string;
    decltype(&::mpv_request_log_messages) mpv_request_log_messages;
    decltype(&::mpv_observe_property) mpv_observe_property;
    decltype(&::mpv_set_wakeup_callback) mpv_set_wakeup_callback;
    decltype(&::mpv_wait_event) mpv_wait_event;
    decltype(&::mpv_error_string) mpv_error_string;
    decltype(&::mpv_command_async) mpv_command_async;
    decltype(&::mpv_set_property_async) mpv_set_property_async;
    decltype(&::mpv_get_property) mpv_get_property;
    decltype(&::mpv_render_context_create) mpv_render_context_create;
    decltype(&::mpv_render_context_free) mpv_render_context_free;
    decltype(&::mpv_render_context_set_update_callback) mpv_render_context_set_update_callback;
    decltype(&::mpv_render_context_update) mpv_render_context_update;
    decltype(&::mpv_render_context_render) mpv_render_context_render;
};

// The module's exported entry point.
using MpvLibraryEntry = const MpvLibrary* (*)();
inline constexpr const char* kMpvLibraryEntry = "qelu_mpv_library";

// Loads the module on the first call (later calls only return what the first found). nullptr,
// logged once, when it cannot be loaded: the mpv backend then plays nothing.
const MpvLibrary* mpvLibrary();

} // namespace kit
