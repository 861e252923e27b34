#!/usr/bin/python3
"""Draws QeluLyrio's own pictures into resources/images.

Every picture is a row of ARTWORK: (name, width, height, style, options), sizes in
points. Each row gives "<name>.png" at 1x and "<name>@2x.png" at 2x. A name that
already ends in ".png" keeps it ("no-content.png" -> "no-content.png", "no-content@2x.png").

Styles:
  button  a flat rounded button; options: text, kind ("primary", "secondary",
          "outline", "dark", "grey"), glyph (see GLYPHS, drawn left of the text), glyph_scale
          (the glyph's size against the height, 0.38), glyph_color, pressed (bool)
  panel   a white rounded panel with a hairline border (dialog backgrounds); options: color,
          radius, border
  icon    a glyph centred in the picture; options: glyph, color, caption (a line of
          text under the glyph), scale (the glyph's size against the picture, 0.8)
  label   a line of text centred in a clear picture; options: text, color, size, align
          ("left" puts it at the left edge)
  filter  a pill with a down arrow at its right end (a filter button whose title the app
          draws); options: color, border
  arrow   a down arrow filling the picture; options: color
  frame   a clear picture with a border, over a picture; options: color, shade (the
          alpha of a dark veil inside)
  badge   a number in a filled circle; options: text, color
  fill    a flat colour; options: color
  bar     a flat bar with a line along its bottom edge; options: color, line, text (a
          wordmark at the left), text_color, text_y (its centre line)
  checkbox  a check box, empty or ticked; options: checked (bool), hollow (bool: an empty
            box with only its border, clear inside)
  appicon   the app's icon: a white play mark on a rounded square of the accent colour
            (or of options' color)
  tag     a pill inset in a clear picture, its title drawn over it by the app;
          options: color, border
  round   a glyph on a round plate; options: glyph, color (plate, "#RRGGBB" or
          "#RRGGBBAA"), glyph_color, ring (a hairline ring colour)
  fade    a vertical gradient; options: top, bottom ("#RRGGBBAA")
  cover   the random-watch cover: a warm gradient with faint MV tiles
  service   a service's rounded square with its short name; options: text, color,
            pressed (bool), unbound (bool: greyed, the account not connected)
  clock   the sleep timer's plate; options: on (bool)
  dial    a length of the sleep timer in a ring; options: text, on (bool)
  dot     a page dot; options: color, size (its radius as a share of the side, 0.28)
  navitem   an entry of the open main menu: a glyph over a caption; options: glyph, text,
            pressed (bool)
  guide   a page of the first-run guide; options: glyph, title, text
  coach   a hint over the home page; options: spot (x, y, radius), arrow ("swipe", "tap",
          "drag"), text

button_pair(base, ...) adds the "<base>_normal" and "<base>_pressed" rows of a button;
rank_badges(names) the chart's rank pictures; service_pair(base, ...) a share service's
button pair.
Other areas add their rows to ARTWORK; run the script again to redraw everything:

    /usr/bin/python3 scripts/artwork/make_artwork.py [--out DIR] [--only NAME ...]
"""

import argparse
import math
import os
import sys

import cairo

FONT = "Noto Sans CJK SC"

# One palette for the whole app: a warm accent on quiet greys.
ACCENT = (0.91, 0.27, 0.36)
SECONDARY = (0.91, 0.92, 0.94)
SECONDARY_TEXT = (0.29, 0.33, 0.38)
OUTLINE = (0.80, 0.82, 0.85)
GLYPH_GREY = (0.68, 0.71, 0.75)
WHITE = (1.0, 1.0, 1.0)


def hex_color(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


def hex_rgba(text):
    """"#RRGGBB" (opaque) or "#RRGGBBAA"."""
    text = text.lstrip("#")
    alpha = int(text[6:8], 16) / 255.0 if len(text) == 8 else 1.0
    return hex_color(text[:6]) + (alpha,)


def darker(color, amount=0.16):
    return tuple(max(0.0, c * (1.0 - amount)) for c in color)


def service_pair(base, text, color, unbound=False):
    common = {"text": text, "color": color, "unbound": unbound}
    return [
        (base + "_normal", 64, 64, "service", dict(common)),
        (base + "_pressed", 64, 64, "service", dict(common, pressed=True)),
    ]


def button_pair(base, width, height, text, kind="primary", glyph=None, **extra):
    common = dict(extra, text=text, kind=kind)
    if glyph:
        common["glyph"] = glyph
    return [
        (base + "_normal", width, height, "button", dict(common)),
        (base + "_pressed", width, height, "button", dict(common, pressed=True)),
    ]


def rank_badges(names):
    """The chart's rank pictures, named in rank order; the top three stand out."""
    return [(name, 56, 56, "badge", {"text": str(rank), "color": "#E8455C" if rank <= 3 else "#4A4E57"})
            for rank, name in enumerate(names, start=1)]


ARTWORK = [
    # Dialog panels (the confirm dialog's panel and the prompt box share one size).
    ("prompt-box_bg", 360, 200, "panel", {}),
    # Confirm dialog, style 0 (mobile-network warning in the player).
    *button_pair("prompt-box_btn_quitplay", 116, 42, "退出播放", "secondary"),
    ("promptcontinueplay", 116, 42, "button", {"text": "继续播放", "kind": "primary", "glyph": "play"}),
    # Confirm dialog, styles 1 and 2, and the prompt box's confirm type.
    *button_pair("prompt-box_btn_cancel", 81, 42, "取消", "secondary"),
    *button_pair("prompt-box_btn_sure", 81, 42, "确定", "primary"),
    # Prompt box: rating and update types.
    *button_pair("prompt-box_btn_like", 130, 42, "好评", "primary", glyph="heart"),
    *button_pair("prompt-box_btn_refuse", 130, 42, "不了", "secondary"),
    *button_pair("prompt-box_btn_updates", 81, 42, "更新", "primary"),
    # No-network placeholder.
    ("no-network", 300, 220, "icon", {"glyph": "wifi-off", "caption": "网络连接不可用"}),
    *button_pair("no-network_btn_refresh", 237, 57, "刷新", "outline", glyph="refresh"),
    *button_pair("no-network_btn_download", 237, 57, "离线缓存", "outline", glyph="download"),
    # Empty-content placeholder.
    ("no-content.png", 200, 190, "icon", {"glyph": "empty"}),
    # Home page: tile frames (the picture sits 2 points inside), normal and pressed.
    ("home_pic_frame1_normal", 661, 523, "panel", {"color": "#30333B", "radius": 4}),
    ("home_pic_frame1_pressed", 661, 523, "panel", {"color": "#E8455C", "radius": 4}),
    ("home_pic_frame2_normal", 324, 201, "panel", {"color": "#30333B", "radius": 3}),
    ("home_pic_frame2_pressed", 324, 201, "panel", {"color": "#E8455C", "radius": 3}),
    ("home_pic_frame3_normal", 324, 146, "panel", {"color": "#30333B", "radius": 3}),
    ("home_pic_frame3_pressed", 324, 146, "panel", {"color": "#E8455C", "radius": 3}),
    ("home_pic_frame4_normal", 156, 148, "panel", {"color": "#30333B", "radius": 3}),
    ("home_pic_frame4_pressed", 156, 148, "panel", {"color": "#E8455C", "radius": 3}),
    # MV tile placeholders until the picture arrives (carousel, grid, side slots, lists).
    ("home_pic1", 657, 519, "fill", {"color": "#262930"}),
    ("home_pic2", 320, 197, "fill", {"color": "#262930"}),
    ("home_pic3", 320, 142, "fill", {"color": "#262930"}),
    ("home_pic4", 152, 144, "fill", {"color": "#262930"}),
    ("sort_pic", 244, 151, "fill", {"color": "#262930"}),
    # The grid tile's frame over its picture, and what an empty grid shows.
    ("pic_frame_normal", 244, 151, "frame", {"color": "#3A3D45"}),
    ("pic_frame_pressed", 244, 151, "frame", {"color": "#E8455C", "shade": 0.25}),
    ("_text_no-results", 304, 109, "icon", {"glyph": "empty", "color": "#8A8F99",
                                            "caption": "没有找到相关的MV"}),
    # The chart: its title, the row picture's placeholder and the rank of the top ten.
    ("text_title_pop", 267, 55, "label", {"text": "排行榜", "color": "#E8455C", "size": 30,
                                          "align": "left"}),
    ("list_pic", 146, 91, "fill", {"color": "#262930"}),
    *rank_badges(["one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"]),
    # Offline cache screen: the tabs (pressed = the tab shown), the pictures of an empty tab,
    # the edit button and its "done" form, the bottom bar, a row's pause/resume button (its
    # picture tells what the row does now) and the marks of edit mode.
    ("btn_downloading_normal", 160, 44, "button", {"text": "未完成", "kind": "grey"}),
    ("btn_downloading_pressed", 160, 44, "button", {"text": "未完成", "kind": "primary"}),
    ("btn_done_normal", 160, 44, "button", {"text": "已完成", "kind": "grey"}),
    ("btn_done_pressed", 160, 44, "button", {"text": "已完成", "kind": "primary"}),
    ("download_prompt2_none", 300, 220, "icon", {"glyph": "download", "color": "#8A8F99",
                                                 "caption": "没有正在缓存的MV"}),
    ("download_prompt_none", 300, 220, "icon", {"glyph": "empty", "color": "#8A8F99",
                                                "caption": "还没有缓存好的MV，在播放页点下载试试"}),
    ("download_icon_editor_normal", 30, 31, "button", {"glyph": "edit", "kind": "grey", "glyph_scale": 0.62}),
    ("download_icon_editor_pressed", 30, 31, "button", {"glyph": "edit", "kind": "grey", "glyph_scale": 0.62,
                                                        "pressed": True}),
    *button_pair("download_icon_complete", 69, 35, "完成", "primary"),
    ("bottom_bg", 1024, 64, "fill", {"color": "#202227"}),
    ("download_icon_play_normal", 50, 50, "round", {"glyph": "download", "color": "#E8455C"}),
    ("download_icon_suspend_normal", 50, 50, "round", {"glyph": "pause", "color": "#4A4E57",
                                                       "glyph_color": "#E8E3D3"}),
    # Category page: its title, the four filter buttons (their titles drawn by the app; pressed
    # while the filter's list is open) and the arrow of a list with more rows below.
    ("text_title_category", 267, 55, "label", {"text": "分类", "color": "#E8455C", "size": 30,
                                               "align": "left"}),
    *[row for name in ("area", "style", "artist", "language")
      for row in (("btn_%s_normal" % name, 150, 44, "filter", {}),
                  ("btn_%s_pressed" % name, 150, 44, "filter", {"color": "#E8455C", "border": "#F07A8B"}))],
    ("down_icon", 10, 9, "arrow", {"color": "#8A8F99"}),
    # Carousel dots and the logo above the home list.
    ("more_icon_normal", 8, 8, "panel", {"color": "#6B707A", "radius": 4}),
    ("more_icon_pressed", 8, 8, "panel", {"color": "#E8455C", "radius": 4}),
    ("down_logo", 162, 39, "label", {"text": "QeluLyrio", "color": "#8A8F99", "size": 22}),
    # Player loading animation: three dots taking turns, and its caption.
    ("buffer_pic1", 143, 144, "label", {"text": "●○○", "color": "#E8E3D3", "size": 40}),
    ("buffer_pic2", 143, 144, "label", {"text": "○●○", "color": "#E8E3D3", "size": 40}),
    ("buffer_pic3", 143, 144, "label", {"text": "○○●", "color": "#E8E3D3", "size": 40}),
    ("buffer_text", 139, 24, "label", {"text": "正在缓冲，请稍候", "color": "#E8E3D3", "size": 15}),
    # Player top bar.
    *button_pair("btn_back", 64, 44, "返回", "secondary"),
    *button_pair("btn_download", 64, 44, "", "secondary", glyph="download"),
    ("btn_download_disable", 64, 44, "button", {"text": "", "kind": "outline", "glyph": "download"}),
    *button_pair("btn_share", 64, 44, "分享", "secondary"),
    *button_pair("btn_menu", 64, 44, "列表", "secondary"),
    # Player control bar.
    *button_pair("movie_btn_play", 48, 48, "", "primary", glyph="play"),
    *button_pair("movie_btn_suspend", 48, 48, "暂停", "primary"),
    *button_pair("movie_btn_next", 48, 48, "", "secondary", glyph="next", glyph_scale=0.44),
    ("movie_btn_next_disable", 48, 48, "button", {"kind": "outline", "glyph": "next", "glyph_scale": 0.44,
                                                  "glyph_color": "#B8BCC4"}),
    *button_pair("movie_btn_order_listcycle", 48, 48, "顺序", "secondary"),
    *button_pair("movie_btn_order_roundone", 48, 48, "单曲", "secondary"),
    *button_pair("movie_btn_order_round", 48, 48, "循环", "secondary"),
    *button_pair("movie_btn_order_random", 48, 48, "随机", "secondary"),
    *button_pair("movie_btn_clarity_sd", 48, 48, "超清", "secondary"),
    *button_pair("movie_btn_clarity_hd", 48, 48, "高清", "secondary"),
    *button_pair("movie_btn_clarity_smooth", 48, 48, "流畅", "secondary"),
    *button_pair("movie_btn_tag", 48, 48, "心情", "secondary"),
    ("movie_btn_tag_disable", 48, 48, "button", {"text": "心情", "kind": "outline"}),
    *button_pair("movie_btn_favorite", 48, 48, "", "secondary", glyph="heart"),
    ("movie_icon_mute", 48, 48, "button", {"text": "静音", "kind": "outline"}),
    ("movie_icon_volume_less", 48, 48, "button", {"text": "音量", "kind": "secondary"}),
    ("movie_icon_volume_middle", 48, 48, "button", {"text": "音量", "kind": "secondary"}),
    ("movie_icon_volume_full", 48, 48, "button", {"text": "音量", "kind": "primary"}),
    ("movie_btn_bigplay_normal", 120, 120, "icon", {"glyph": "play", "color": "#E8E3D3"}),
    ("movie_btn_bigplay_pressed", 120, 120, "icon", {"glyph": "play", "color": "#FF5A00"}),
    # Player popups: quality and play mode.
    ("movie_pop_clarity_sd", 100, 40, "button", {"text": "超清", "kind": "secondary"}),
    ("movie_pop_clarity_sd_pressed", 100, 40, "button", {"text": "超清", "kind": "primary"}),
    ("movie_pop_clarity_hd", 100, 40, "button", {"text": "高清", "kind": "secondary"}),
    ("movie_pop_clarity_hd_pressed", 100, 40, "button", {"text": "高清", "kind": "primary"}),
    ("movie_pop_clarity_smooth", 100, 40, "button", {"text": "流畅", "kind": "secondary"}),
    ("movie_pop_clarity_smooth_pressed", 100, 40, "button", {"text": "流畅", "kind": "primary"}),
    ("movie_pop_order_listcycle", 100, 40, "button", {"text": "顺序播放", "kind": "secondary"}),
    ("movie_pop_order_listcycle_pressed", 100, 40, "button", {"text": "顺序播放", "kind": "primary"}),
    ("movie_pop_order_roundone", 100, 40, "button", {"text": "单曲循环", "kind": "secondary"}),
    ("movie_pop_order_roundone_pressed", 100, 40, "button", {"text": "单曲循环", "kind": "primary"}),
    ("movie_pop_order_round", 100, 40, "button", {"text": "循环全部", "kind": "secondary"}),
    ("movie_pop_order_round_pressed", 100, 40, "button", {"text": "循环全部", "kind": "primary"}),
    ("movie_pop_order_random", 100, 40, "button", {"text": "随机播放", "kind": "secondary"}),
    ("movie_pop_order_random_pressed", 100, 40, "button", {"text": "随机播放", "kind": "primary"}),
    # Player progress bar: the track, the played part, the buffered part and the thumb.
    ("progressbar_bg", 8, 11, "fill", {"color": "#3A3D45"}),
    ("progressbar_now", 8, 11, "fill", {"color": "#E8455C"}),
    ("progressbar_buffer", 8, 11, "fill", {"color": "#6B707A"}),
    ("progressbar_btn", 18, 18, "panel", {"color": "#FFFFFF", "radius": 9}),
    # Player volume slider: the level, the rest of the track and a thumb too small to see.
    ("movie_volume_full", 8, 6, "fill", {"color": "#E8E3D3"}),
    ("movie_volume_bg", 8, 6, "fill", {"color": "#4A4E57"}),
    ("2x2", 2, 2, "fill", {"color": "#E8E3D3"}),
    # Player queue panel: the now-playing mark.
    ("movie_list_playing", 18, 18, "icon", {"glyph": "play", "color": "#E8455C"}),
    # Track rows of the song-list and history pages: the strips (odd rows dark), the play mark
    # over the thumbnail and the edit mode's check box; the history's empty view.
    ("playrecord_list_dark", 1009, 97, "panel", {"color": "#2B201C", "radius": 4, "border": "#3C2D26"}),
    ("playrecord_list_light", 1009, 97, "panel", {"color": "#352822", "radius": 4, "border": "#3C2D26"}),
    ("list_pic_icon_paly_normal", 131, 79, "icon", {"glyph": "play", "color": "#E8E3D3", "scale": 0.45}),
    ("list_pic_icon_paly_pressed", 131, 79, "icon", {"glyph": "play", "color": "#FF5A00", "scale": 0.45}),
    # The track row sets the ticked box as its check button's selected background and keeps
    # this one as the image over it, so the empty box must be clear inside.
    ("songlist_select_normal", 23, 23, "checkbox", {"hollow": True}),
    ("songlist_select_pressed", 23, 23, "checkbox", {"checked": True}),
    ("text_noplayrecords", 157, 113, "icon", {"glyph": "clock", "color": "#C4B2A4", "caption": "还没有播放记录"}),
    *button_pair("noplayrecords_btn", 237, 51, "去看看MV", "primary", glyph="play"),
    # Song-list page: play all, edit, and the no-track view's way back to the home page.
    *button_pair("songlist_btn_playall", 200, 48, "播放全部", "primary", glyph="play"),
    *button_pair("songlist_btn_edit", 69, 35, "编辑", "dark"),
    *button_pair("songlist_btn_go", 237, 51, "去首页看看", "primary"),
    # Login sheet: the forms' panel, input rows, buttons, the captcha refresh and the
    # agreement check box.
    ("login_bg", 633, 605, "panel", {"radius": 12}),
    ("login_input_bg", 359, 44, "panel", {"radius": 6, "color": "#F7F8FA"}),
    *button_pair("login_btn_close", 44, 44, "", "secondary", glyph="close"),
    *button_pair("login_btn_login", 359, 48, "登录", "primary"),
    *button_pair("login_btn_register", 359, 48, "注册", "primary"),
    *button_pair("login_btn_qq", 130, 44, "QQ登录", "outline"),
    *button_pair("login_btn_sina", 130, 44, "微博登录", "outline"),
    *button_pair("login_btn_refresh", 32, 32, "", "secondary", glyph="refresh"),
    ("enroll_checkbox_selected", 24, 24, "checkbox", {"checked": True}),
    ("enroll_checkbox_normal", 24, 24, "checkbox", {}),
    # The app's icon; also the thumbnail of a WeChat share without a cached MV picture.
    ("Icon-72", 72, 72, "appicon", {}),
    # Player mood popup: tag backgrounds by the length of the mood's name (up to 2, 3, 4, more).
    ("movie_tag1", 65, 44, "tag", {}),
    ("movie_tag2", 81, 44, "tag", {}),
    ("movie_tag3", 92, 44, "tag", {}),
    ("movie_tag4", 106, 44, "tag", {}),
    # Random watch: control bar, opinion buttons, big button, cover, title bar, no-network title.
    ("casual_btn_play_normal", 52, 52, "round", {"glyph": "play", "color": "#E8455C"}),
    ("casual_btn_play_pressed", 52, 52, "round", {"glyph": "play", "color": "#C23A4D"}),
    ("casual_btn_suspend_normal", 52, 52, "round", {"glyph": "pause", "color": "#E8455C"}),
    ("casual_btn_suspend_pressed", 52, 52, "round", {"glyph": "pause", "color": "#C23A4D"}),
    ("casual_btn_add_normal", 52, 52, "round", {"glyph": "plus", "color": "#FFFFFF26", "ring": "#E8E3D3"}),
    ("casual_btn_add_pressed", 52, 52, "round", {"glyph": "plus", "color": "#FFFFFF4D", "ring": "#E8E3D3"}),
    ("casual_btn_love_normal", 64, 64, "round", {"glyph": "heart", "color": "#30333B", "glyph_color": "#E8E3D3"}),
    ("casual_btn_love_pressed", 64, 64, "round", {"glyph": "heart", "color": "#E8455C"}),
    ("casual_btn_delete_normal", 64, 64, "round", {"glyph": "close", "color": "#30333B", "glyph_color": "#E8E3D3"}),
    ("casual_btn_delete_pressed", 64, 64, "round", {"glyph": "close", "color": "#4A4E57", "glyph_color": "#E8E3D3"}),
    ("casual_btn_next_normal", 64, 64, "round", {"glyph": "next", "color": "#30333B", "glyph_color": "#E8E3D3"}),
    ("casual_btn_next_pressed", 64, 64, "round", {"glyph": "next", "color": "#4A4E57", "glyph_color": "#E8E3D3"}),
    ("casual_loading_btn_normal", 192, 192, "round", {"glyph": "play", "color": "#E8455CE6", "ring": "#FFFFFF"}),
    ("casual_loading_btn_pressed", 192, 192, "round", {"glyph": "play", "color": "#C23A4DE6", "ring": "#FFFFFF"}),
    ("icon_pause_normal", 133, 134, "round", {"glyph": "none", "color": "#00000080", "ring": "#E8E3D3"}),
    ("icon_pause_presssed", 133, 134, "round", {"glyph": "none", "color": "#000000B3", "ring": "#E8E3D3"}),
    ("video_icon_paly2_normal", 56, 56, "icon", {"glyph": "play", "color": "#E8E3D3"}),
    ("video_icon_paly2_pressed", 56, 56, "icon", {"glyph": "play", "color": "#FF5A00"}),
    ("video_icon_pause_normal", 56, 56, "icon", {"glyph": "pause", "color": "#E8E3D3"}),
    ("video_icon_pause_pressed", 56, 56, "icon", {"glyph": "pause", "color": "#FF5A00"}),
    ("casual_cover", 1024, 610, "cover", {}),
    ("casual_top_bg", 1024, 80, "fade", {"top": "#000000B3", "bottom": "#00000000"}),
    ("casual_title_text", 159, 52, "label", {"text": "QeluLyrio", "color": "#E8455C", "size": 26}),
    # Share panel: the service buttons (Renren and Sina Weibo greyed while not connected),
    # the compose view's panel, its close and send buttons.
    *service_pair("share_btn_weixin", "微信", "#2BAD3F"),
    *service_pair("share_btn_pengyou", "朋友圈", "#4F9D2D"),
    *service_pair("share_btn_renren", "人人", "#1D62B8"),
    *service_pair("share_btn_renren_unbound", "人人", "#1D62B8", unbound=True),
    *service_pair("share_btn_sina", "微博", "#D8363A"),
    *service_pair("share_btn_sina_unbound", "微博", "#D8363A", unbound=True),
    *service_pair("share_btn_qq", "QQ", "#1E9BDB"),
    ("share_bg", 540, 300, "panel", {"radius": 12}),
    *button_pair("share_btn_close", 44, 44, "", "secondary", glyph="close"),
    *button_pair("share_btn_send", 120, 40, "分享", "primary"),
    # The smaller app icon, for WeChat's registration.
    ("Icon", 57, 57, "appicon", {}),
    # Search toolbar: the bar (its top 20 points lie under the status bar), the keyword box
    # with its field, the buttons, and the suggestion list's background.
    ("search_bar_bg", 1024, 67, "bar", {"color": "#202227", "line": "#E8455C", "text": "QeluLyrio",
                                        "text_y": 43.5}),
    ("search_box_bg", 355, 36, "panel", {"color": "#30333B", "radius": 8, "border": "#454952"}),
    ("search_input_bg", 273, 30, "panel", {"color": "#FFFFFF", "radius": 6}),
    *button_pair("search_btn_search", 68, 30, "搜索", "primary"),
    *button_pair("search_btn_play", 96, 36, "播放歌单", "secondary", glyph="play"),
    *button_pair("search_btn_refresh", 96, 36, "刷新", "secondary", glyph="refresh"),
    ("search_pop_bg_normal", 274, 206, "panel", {"color": "#FFFDF7", "radius": 4}),
    # Search page: the no-result panel's line over its recommendations.
    ("search_no_result", 500, 56, "label", {"text": "没有找到相关的MV，看看大家都在看的吧", "color": "#8A8F99",
                                            "size": 20}),
    # Song-list popup: the shelf, a list's slot (normal, under the finger), an empty slot, the
    # mark of a list that holds the MV, and the play and close buttons.
    ("shortcut_bg", 1024, 150, "shelf", {}),
    ("shortcut_btn_menu_bg_normal", 100, 100, "slot", {}),
    ("shortcut_btn_menu_bg_pressed", 100, 100, "slot", {"pressed": True}),
    ("shortcut_btn_menu_site", 100, 100, "slot", {"empty": True}),
    ("shortcut_icon_added", 24, 24, "round", {"glyph": "check", "color": "#E8455C", "ring": "#FFFFFF"}),
    ("shortcut_btn_play_normal", 44, 44, "round", {"glyph": "play", "color": "#E8455CE6"}),
    ("shortcut_btn_play_pressed", 44, 44, "round", {"glyph": "play", "color": "#B8354A"}),
    ("shortcut_btn_close_normal", 30, 30, "round", {"glyph": "close", "color": "#3A3D45", "ring": "#5A5E68"}),
    ("shortcut_btn_close_pressed", 30, 30, "round", {"glyph": "close", "color": "#E8455C"}),
    # Settings panels share one dark, warm background.
    ("more_bg.png", 64, 64, "fill", {"color": "#2B201C"}),
    # Sleep panel: check boxes, the network icon, the clock behind the five lengths, the
    # lengths themselves and the start button.
    ("checkbox_selected", 24, 24, "checkbox", {"checked": True}),
    ("checkbox_normal", 24, 24, "checkbox", {}),
    ("icon_network_on", 48, 48, "icon", {"glyph": "signal", "color": "#E89B28"}),
    ("icon_network_off", 48, 48, "icon", {"glyph": "signal-off", "color": "#6B5E57"}),
    ("sleeptime_bg_on", 792, 170, "clock", {"on": True}),
    ("sleeptime_bg_off", 792, 170, "clock", {}),
    *[row for minutes, word in ((10, "ten"), (20, "twenty"), (30, "thirty"), (60, "sixty"), (90, "ninety"))
      for row in (("sleeptime_%s_normal" % word, 110, 110, "dial", {"text": str(minutes)}),
                  ("sleeptime_%s_pressed" % word, 110, 110, "dial", {"text": str(minutes), "on": True}))],
    *button_pair("sleeptime_btn_start", 200, 48, "开始计时", "primary"),
    # Feedback panel: the six categories, the submit button and the mail-domain list.
    *[row for number, text in ((1, "我有想法"), (2, "操作卡顿"), (3, "无法播放"), (4, "功能异常"),
                               (5, "强制关闭"), (6, "资源缺失"))
      for row in (("proposal_text%d_normal" % number, 130, 44, "button", {"text": text, "kind": "dark"}),
                  ("proposal_text%d_selected" % number, 130, 44, "button", {"text": text, "kind": "primary"}))],
    *button_pair("proposal_btn_submit", 200, 48, "提交", "primary"),
    ("proposal_email_bg", 400, 180, "panel", {"color": "#3C2D26", "radius": 6}),
    # Promotion wall: the picture an entry shows until its own arrives, and the fixed
    # entry's local icon.
    ("um_placeholder", 72, 72, "panel", {"color": "#3C2D26", "radius": 9}),
    ("wall_fixed_icon", 72, 72, "appicon", {"color": "#E89B28"}),
    # First-run guide: three pages, the button on the last one and the page dots.
    ("001", 1024, 768, "guide", {"glyph": "play", "title": "海量高清MV，随时随地看",
                                 "text": "推荐、排行榜、分类，一指滑动就能找到想看的"}),
    ("003", 1024, 768, "guide", {"glyph": "heart", "title": "我的歌单，想看就看",
                                 "text": "把喜欢的MV拖进歌单，登录后在任何设备上都能播放"}),
    ("004", 1024, 768, "guide", {"glyph": "download", "title": "离线缓存，没有网络也能看",
                                 "text": "在Wi-Fi下缓存MV，路上也能流畅观看"}),
    *button_pair("guide_btn_enter", 240, 56, "立即体验", "primary"),
    ("icon_page_off", 22, 22, "dot", {"color": "#C9CDD3"}),
    ("icon_page_on", 22, 22, "dot", {"color": "#E8455C"}),
    # Home-page guide: three hints over the home page, each with the spot it points at.
    ("nav1", 1024, 768, "coach", {"spot": (512, 260, 250), "arrow": "swipe",
                                  "text": "左右滑动，切换推荐、排行榜、分类和随便看看"}),
    ("nav2", 1024, 768, "coach", {"spot": (42, 362, 54), "arrow": "tap",
                                  "text": "点这里打开菜单：搜索、我的歌单、离线缓存和设置"}),
    ("nav3", 1024, 768, "coach", {"spot": (330, 330, 150), "arrow": "drag",
                                  "text": "按住一个MV拖到歌单上，就收藏好了"}),
    # Settings page: the column of seven buttons (the update button has no selected look), the
    # sleep panel's first-time hint, and the buttons of the account, about and rating panels.
    *[row for name, text, glyph in (("account", "帐号", "person"), ("time", "睡眠", "clock"),
                                    ("proposal", "反馈", "bubble"), ("about", "关于", "info"),
                                    ("comment", "评分", "star"), ("recommend", "推荐", "grid"))
      for row in (("more_icon_%s_normal" % name, 80, 80, "tab", {"text": text, "glyph": glyph}),
                  ("more_icon_%s_pressed" % name, 80, 80, "tab", {"text": text, "glyph": glyph,
                                                                  "selected": True}))],
    ("more_icon_updates_normal", 80, 80, "tab", {"text": "更新", "glyph": "refresh"}),
    ("sleep_guide", 912, 592, "coach", {"spot": (456, 320, 110), "arrow": "tap",
                                        "text": "选好时长，点“开始计时”，到时自动停止播放"}),
    ("avatar", 120, 120, "avatar", {}),
    ("icon_renren_on", 64, 64, "service", {"text": "人人", "color": "#1D62B8"}),
    ("icon_renren_off", 64, 64, "service", {"text": "人人", "color": "#1D62B8", "unbound": True}),
    ("icon_sina_on", 64, 64, "service", {"text": "微博", "color": "#D8363A"}),
    ("icon_sina_off", 64, 64, "service", {"text": "微博", "color": "#D8363A", "unbound": True}),
    *button_pair("more_btn_logoff", 160, 48, "退出登录", "dark"),
    *button_pair("btn_follow", 200, 48, "关注官方微博", "primary", glyph="plus"),
    *button_pair("btn_followed", 200, 48, "已关注", "dark", glyph="check"),
    *button_pair("more_btn_explain", 200, 48, "免责声明", "dark"),
    *button_pair("more_btn_evaluate", 200, 48, "去评分", "primary", glyph="star"),
    # Main menu: the switch, the open bar and its three entries; the page indicator; the
    # end-of-list tip.
    ("nav_tools_btn_switch_normal", 84, 84, "round", {"glyph": "menu", "color": "#E8455CE6", "ring": "#FFFFFF"}),
    ("nav_tools_btn_switch_pressed", 84, 84, "round", {"glyph": "menu", "color": "#C23A4DF2", "ring": "#FFFFFF"}),
    ("nav_tools_bg", 365, 84, "panel", {"color": "#202227", "radius": 42, "border": "#454952"}),
    *[row for name, text, glyph in (("my", "我的", "person"), ("offline", "离线", "download"),
                                    ("more", "设置", "gear"))
      for row in (("nav_tools_btn_%s_normal" % name, 56, 46, "navitem", {"text": text, "glyph": glyph}),
                  ("nav_tools_btn_%s_pressed" % name, 56, 46, "navitem", {"text": text, "glyph": glyph,
                                                                          "pressed": True}))],
    ("nav_ui_bg", 165, 39, "panel", {"color": "#202227", "radius": 19, "border": "#3A3D45"}),
    ("nav_ui_dot", 15, 15, "dot", {"color": "#6B707A"}),
    ("nav_ui_select", 15, 15, "dot", {"color": "#E8455C", "size": 0.42}),
    ("playrecord_prompt_last.png", 156, 16, "label", {"text": "已经到底了", "color": "#8A8F99", "size": 12}),
    # Song-list name dialog: its panel, the name field and the create button.
    ("songlist_edit_bg", 424, 306, "panel", {"radius": 12}),
    ("songlist_edit_input_bg", 340, 44, "panel", {"radius": 6, "color": "#F7F8FA"}),
    *button_pair("prompt-box_btn_create", 81, 42, "创建", "primary"),
    # Pick page: the backdrop, the eight flying cards, the first-use hint and the close button.
    ("pick_bg", 1024, 768, "fade", {"top": "#2A1E33FF", "bottom": "#101217FF"}),
    *[("pick_card_%d" % (i + 1), 160, 160, "round", {"glyph": glyph, "color": color, "ring": "#FFFFFF"})
      for i, (glyph, color) in enumerate((("play", "#E8455CE6"), ("heart", "#F08A3CE6"),
                                          ("star", "#3CA0F0E6"), ("grid", "#7A5CE8E6"),
                                          ("heart", "#3CC08AE6"), ("play", "#E8B23CE6"),
                                          ("star", "#E85CB0E6"), ("grid", "#5C8AE8E6")))],
    ("pick_prompt", 320, 120, "label", {"text": "点一张卡片，捡一个别人分享的歌单", "color": "#F3DFCC", "size": 18}),
    ("pick_btn_close_normal", 60, 60, "round", {"glyph": "close", "color": "#30333BE6", "ring": "#FFFFFF"}),
    ("pick_btn_close_pressed", 60, 60, "round", {"glyph": "close", "color": "#E8455CF2", "ring": "#FFFFFF"}),
    # Personal page: the backdrop, the clear button, the list tiles (cover, add, menu button)
    # and the list menu (its three backgrounds and its buttons).
    ("my_bg", 1024, 768, "fade", {"top": "#1E2330FF", "bottom": "#101217FF"}),
    *button_pair("my_btn_clear", 100, 44, "清空", "outline"),
    *button_pair("my_btn_playall", 120, 44, "全部播放", "primary", glyph="play"),
    *button_pair("my_btn_pick", 120, 44, "捡歌单", "dark"),
    ("songlist_frontcover_normal", 325, 172, "panel", {"color": "#30333B", "radius": 8, "border": "#454952"}),
    ("songlist_frontcover_pressed", 325, 172, "panel", {"color": "#3A2A30", "radius": 8, "border": "#E8455C"}),
    ("songlist_add_normal", 325, 172, "icon", {"glyph": "plus", "color": "#8A8F99", "caption": "新建歌单"}),
    ("songlist_add_pressed", 325, 172, "icon", {"glyph": "plus", "color": "#E8455C", "caption": "新建歌单"}),
    ("songlist_btn_more_normal", 60, 54, "round", {"glyph": "menu", "color": "#FFFFFF26", "ring": "#E8E3D3"}),
    ("songlist_btn_more_pressed", 60, 54, "round", {"glyph": "menu", "color": "#E8455CE6", "ring": "#FFFFFF"}),
    ("pop_more_bg", 224, 64, "panel", {"color": "#202227", "radius": 10, "border": "#454952"}),
    ("pop_more_bg2", 224, 64, "panel", {"color": "#202227", "radius": 10, "border": "#454952"}),
    ("pop_more_bg3", 85, 64, "panel", {"color": "#202227", "radius": 10, "border": "#454952"}),
    *[row for name, glyph in (("play", "play"), ("edit", "gear"), ("delete", "close"))
      for row in (("pop_more_btn_%s_normal" % name, 71, 64, "icon", {"glyph": glyph, "color": "#E8E3D3",
                                                                    "scale": 0.5}),
                  ("pop_more_btn_%s_pressed" % name, 71, 64, "icon", {"glyph": glyph, "color": "#E8455C",
                                                                     "scale": 0.5}))],
]


# ---------------------------------------------------------------- drawing helpers

def rounded_rect(ctx, x, y, w, h, r):
    r = min(r, w / 2.0, h / 2.0)
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def set_font(ctx, size, bold=False):
    ctx.select_font_face(FONT, cairo.FONT_SLANT_NORMAL,
                         cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)


def fit_font(ctx, text, max_width, size, bold=False):
    while size > 6:
        set_font(ctx, size, bold)
        if ctx.text_extents(text).x_advance <= max_width:
            break
        size -= 1
    return size


def draw_text_centered(ctx, text, cx, cy):
    ext = ctx.text_extents(text)
    fext = ctx.font_extents()  # ascent, descent
    ctx.move_to(cx - ext.x_advance / 2.0, cy + (fext[0] - fext[1]) / 2.0)
    ctx.show_text(text)


def glyph_play(ctx, cx, cy, s):
    ctx.move_to(cx - s * 0.35, cy - s * 0.45)
    ctx.line_to(cx + s * 0.45, cy)
    ctx.line_to(cx - s * 0.35, cy + s * 0.45)
    ctx.close_path()
    ctx.fill()


def glyph_heart(ctx, cx, cy, s):
    r = s * 0.26
    ctx.move_to(cx, cy + s * 0.42)
    ctx.arc(cx - r, cy - r * 0.4, r, math.pi * 0.75, math.pi * 2.0)
    ctx.arc(cx + r, cy - r * 0.4, r, math.pi, math.pi * 2.25)
    ctx.close_path()
    ctx.fill()


def glyph_refresh(ctx, cx, cy, s):
    r = s * 0.36
    ctx.set_line_width(max(1.0, s * 0.12))
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.new_path()
    ctx.arc(cx, cy, r, math.radians(-60), math.radians(250))
    ctx.stroke()
    # Arrow head at the start of the arc, pointing clockwise.
    ax, ay = cx + r * math.cos(math.radians(-60)), cy + r * math.sin(math.radians(-60))
    h = s * 0.26
    ctx.move_to(ax + h * 0.55, ay - h * 0.55)
    ctx.line_to(ax + h * 0.35, ay + h * 0.6)
    ctx.line_to(ax - h * 0.75, ay + h * 0.15)
    ctx.close_path()
    ctx.fill()


def glyph_download(ctx, cx, cy, s):
    ctx.set_line_width(max(1.0, s * 0.12))
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.move_to(cx, cy - s * 0.45)
    ctx.line_to(cx, cy + s * 0.12)
    ctx.stroke()
    ctx.move_to(cx - s * 0.28, cy - s * 0.12)
    ctx.line_to(cx, cy + s * 0.16)
    ctx.line_to(cx + s * 0.28, cy - s * 0.12)
    ctx.stroke()
    ctx.move_to(cx - s * 0.42, cy + s * 0.44)
    ctx.line_to(cx + s * 0.42, cy + s * 0.44)
    ctx.stroke()


def glyph_wifi_off(ctx, cx, cy, s):
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    lw = s * 0.075
    ctx.set_line_width(lw)
    base_y = cy + s * 0.3
    for k in (0.18, 0.36, 0.54):
        ctx.new_path()
        ctx.arc(cx, base_y, s * k, math.radians(225), math.radians(315))
        ctx.stroke()
    ctx.arc(cx, base_y, lw * 0.9, 0, 2 * math.pi)
    ctx.fill()
    ctx.set_line_width(lw * 1.1)
    ctx.move_to(cx - s * 0.42, cy - s * 0.42)
    ctx.line_to(cx + s * 0.42, cy + s * 0.42)
    ctx.stroke()


def glyph_empty(ctx, cx, cy, s):
    # An empty tray under a film frame: "nothing here yet".
    ctx.set_line_width(s * 0.05)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    w, h = s * 0.7, s * 0.42
    rounded_rect(ctx, cx - w / 2, cy - s * 0.38, w, h, s * 0.05)
    ctx.stroke()
    hole = s * 0.05
    for i in range(5):
        x = cx - w / 2 + w * (i + 0.5) / 5 - hole / 2
        ctx.rectangle(x, cy - s * 0.34, hole, hole)
        ctx.rectangle(x, cy - s * 0.38 + h - s * 0.09, hole, hole)
    ctx.fill()
    tray_y = cy + s * 0.12
    ctx.move_to(cx - s * 0.45, tray_y)
    ctx.line_to(cx - s * 0.3, tray_y + s * 0.3)
    ctx.line_to(cx + s * 0.3, tray_y + s * 0.3)
    ctx.line_to(cx + s * 0.45, tray_y)
    ctx.stroke()
    ctx.move_to(cx - s * 0.45, tray_y)
    ctx.line_to(cx - s * 0.15, tray_y)
    ctx.line_to(cx - s * 0.1, tray_y + s * 0.1)
    ctx.line_to(cx + s * 0.1, tray_y + s * 0.1)
    ctx.line_to(cx + s * 0.15, tray_y)
    ctx.line_to(cx + s * 0.45, tray_y)
    ctx.stroke()


def glyph_close(ctx, cx, cy, s):
    half = s * 0.38
    ctx.set_line_width(max(1.5, s * 0.14))
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.move_to(cx - half, cy - half)
    ctx.line_to(cx + half, cy + half)
    ctx.move_to(cx + half, cy - half)
    ctx.line_to(cx - half, cy + half)
    ctx.stroke()


def glyph_check(ctx, cx, cy, s):
    ctx.set_line_width(max(1.5, s * 0.16))
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.move_to(cx - s * 0.38, cy + s * 0.02)
    ctx.line_to(cx - s * 0.1, cy + s * 0.3)
    ctx.line_to(cx + s * 0.4, cy - s * 0.3)
    ctx.stroke()


def glyph_pause(ctx, cx, cy, s):
    w, h = s * 0.24, s * 0.8
    ctx.rectangle(cx - s * 0.34, cy - h / 2, w, h)
    ctx.rectangle(cx + s * 0.10, cy - h / 2, w, h)
    ctx.fill()


def glyph_plus(ctx, cx, cy, s):
    t = s * 0.14
    ctx.rectangle(cx - s * 0.4, cy - t / 2, s * 0.8, t)
    ctx.rectangle(cx - t / 2, cy - s * 0.4, t, s * 0.8)
    ctx.fill()


def glyph_next(ctx, cx, cy, s):
    glyph_play(ctx, cx - s * 0.08, cy, s * 0.85)
    ctx.rectangle(cx + s * 0.3, cy - s * 0.38, s * 0.12, s * 0.76)
    ctx.fill()


def glyph_edit(ctx, cx, cy, s):
    # A pencil lying from the lower left (its tip) to the upper right.
    ctx.save()
    ctx.translate(cx, cy)
    ctx.rotate(-math.pi / 4)
    length, width = s * 0.95, s * 0.28
    tip = width * 1.1
    left = -length / 2
    ctx.move_to(left, 0)
    ctx.line_to(left + tip, -width / 2)
    ctx.line_to(length / 2 - width * 0.9, -width / 2)
    ctx.line_to(length / 2 - width * 0.9, width / 2)
    ctx.line_to(left + tip, width / 2)
    ctx.close_path()
    ctx.rectangle(length / 2 - width * 0.65, -width / 2, width * 0.65, width)
    ctx.fill()
    ctx.restore()


def glyph_none(ctx, cx, cy, s):
    pass
def glyph_signal(ctx, cx, cy, s, off=False):
    bar = s * 0.16
    gap = s * 0.07
    left = cx - (4 * bar + 3 * gap) / 2.0
    bottom = cy + s * 0.4
    for i in range(4):
        h = s * (0.25 + 0.18 * i)
        rounded_rect(ctx, left + i * (bar + gap), bottom - h, bar, h, bar * 0.25)
        ctx.fill()
    if off:
        ctx.set_line_width(s * 0.09)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        ctx.move_to(cx - s * 0.45, cy - s * 0.45)
        ctx.line_to(cx + s * 0.45, cy + s * 0.45)
        ctx.stroke()


def glyph_signal_off(ctx, cx, cy, s):
    glyph_signal(ctx, cx, cy, s, off=True)


def glyph_person(ctx, cx, cy, s):
    ctx.arc(cx, cy - s * 0.2, s * 0.2, 0, 2 * math.pi)
    ctx.fill()
    ctx.arc(cx, cy + s * 0.42, s * 0.36, math.pi, 2 * math.pi)
    ctx.fill()


def glyph_clock(ctx, cx, cy, s):
    ctx.set_line_width(max(1.5, s * 0.1))
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.arc(cx, cy, s * 0.4, 0, 2 * math.pi)
    ctx.stroke()
    ctx.move_to(cx, cy - s * 0.24)
    ctx.line_to(cx, cy)
    ctx.line_to(cx + s * 0.18, cy + s * 0.1)
    ctx.stroke()


def glyph_bubble(ctx, cx, cy, s):
    rounded_rect(ctx, cx - s * 0.42, cy - s * 0.34, s * 0.84, s * 0.54, s * 0.12)
    ctx.fill()
    ctx.move_to(cx - s * 0.2, cy + s * 0.18)
    ctx.line_to(cx - s * 0.26, cy + s * 0.4)
    ctx.line_to(cx + s * 0.02, cy + s * 0.18)
    ctx.fill()


def glyph_info(ctx, cx, cy, s):
    ctx.set_line_width(max(1.5, s * 0.1))
    ctx.arc(cx, cy, s * 0.4, 0, 2 * math.pi)
    ctx.stroke()
    ctx.arc(cx, cy - s * 0.19, s * 0.06, 0, 2 * math.pi)
    ctx.fill()
    ctx.rectangle(cx - s * 0.05, cy - s * 0.06, s * 0.1, s * 0.3)
    ctx.fill()


def glyph_star(ctx, cx, cy, s):
    for i in range(10):
        r = s * (0.44 if i % 2 == 0 else 0.19)
        a = -math.pi / 2 + i * math.pi / 5
        (ctx.move_to if i == 0 else ctx.line_to)(cx + r * math.cos(a), cy + r * math.sin(a))
    ctx.close_path()
    ctx.fill()


def glyph_grid(ctx, cx, cy, s):
    cell = s * 0.34
    for dx in (-1, 1):
        for dy in (-1, 1):
            rounded_rect(ctx, cx + dx * s * 0.21 - cell / 2, cy + dy * s * 0.21 - cell / 2, cell, cell, s * 0.06)
            ctx.fill()


def glyph_menu(ctx, cx, cy, s):
    ctx.set_line_width(max(1.5, s * 0.11))
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    for dy in (-0.26, 0.0, 0.26):
        ctx.move_to(cx - s * 0.32, cy + dy * s)
        ctx.line_to(cx + s * 0.32, cy + dy * s)
    ctx.stroke()


def glyph_gear(ctx, cx, cy, s):
    teeth = 8
    outer, inner = s * 0.42, s * 0.32
    ctx.new_path()
    for i in range(teeth * 2):
        a0 = math.pi * 2 * i / (teeth * 2)
        a1 = math.pi * 2 * (i + 1) / (teeth * 2)
        r = outer if i % 2 == 0 else inner
        ctx.arc(cx, cy, r, a0, a1)
    ctx.close_path()
    ctx.new_sub_path()
    ctx.arc_negative(cx, cy, s * 0.14, 2 * math.pi, 0)
    ctx.close_path()
    ctx.fill()


GLYPHS = {
    "menu": glyph_menu,
    "gear": glyph_gear,
    "close": glyph_close,
    "check": glyph_check,
    "play": glyph_play,
    "pause": glyph_pause,
    "plus": glyph_plus,
    "next": glyph_next,
    "edit": glyph_edit,
    "none": glyph_none,
    "heart": glyph_heart,
    "refresh": glyph_refresh,
    "download": glyph_download,
    "wifi-off": glyph_wifi_off,
    "empty": glyph_empty,
    "signal": glyph_signal,
    "signal-off": glyph_signal_off,
    "person": glyph_person,
    "clock": glyph_clock,
    "bubble": glyph_bubble,
    "info": glyph_info,
    "star": glyph_star,
    "grid": glyph_grid,
}


# ---------------------------------------------------------------- styles

def style_button(ctx, w, h, opts):
    kind = opts.get("kind", "primary")
    pressed = opts.get("pressed", False)
    inset = 1.0
    radius = min(8.0, h * 0.25)
    if kind == "primary":
        fill, text_color, border = ACCENT, WHITE, None
    elif kind == "secondary":
        fill, text_color, border = SECONDARY, SECONDARY_TEXT, None
    elif kind == "grey":
        fill, text_color, border = hex_color("#30333B"), hex_color("#E8E3D3"), hex_color("#454952")
    elif kind == "dark":
        fill, text_color, border = hex_color("#3C2D26"), hex_color("#F3DFCC"), hex_color("#5A463C")
    else:  # outline
        fill, text_color, border = WHITE, SECONDARY_TEXT, OUTLINE
    if pressed:
        fill = darker(fill, 0.08 if kind == "outline" else 0.16)
    rounded_rect(ctx, inset, inset, w - 2 * inset, h - 2 * inset, radius)
    ctx.set_source_rgb(*fill)
    if border:
        ctx.fill_preserve()
        ctx.set_source_rgb(*(darker(border, 0.1) if pressed else border))
        ctx.set_line_width(1.0)
        ctx.stroke()
    else:
        ctx.fill()

    text = opts.get("text", "")
    glyph = GLYPHS.get(opts.get("glyph"))
    glyph_size = h * opts.get("glyph_scale", 0.38) if glyph else 0
    gap = glyph_size * 0.45 if glyph and text else 0
    size = fit_font(ctx, text, w - 16 - glyph_size - gap, round(h * 0.4), bold=True) if text else 0
    text_w = ctx.text_extents(text).x_advance if text else 0
    total = glyph_size + gap + text_w
    x = (w - total) / 2.0
    if "glyph_color" in opts:
        ctx.set_source_rgb(*hex_color(opts["glyph_color"]))
    else:
        ctx.set_source_rgb(*(text_color if kind != "outline" else ACCENT) if glyph else text_color)
    if glyph:
        glyph(ctx, x + glyph_size / 2.0, h / 2.0, glyph_size)
        x += glyph_size + gap
    if text:
        set_font(ctx, size, bold=True)
        ctx.set_source_rgb(*text_color)
        draw_text_centered(ctx, text, x + text_w / 2.0, h / 2.0)


def style_panel(ctx, w, h, opts):
    rounded_rect(ctx, 0.5, 0.5, w - 1, h - 1, opts.get("radius", 10))
    ctx.set_source_rgb(*hex_color(opts.get("color", "#FFFFFF")))
    ctx.fill_preserve()
    ctx.set_source_rgb(*(hex_color(opts["border"]) if "border" in opts else OUTLINE))
    ctx.set_line_width(1.0)
    ctx.stroke()


def style_bar(ctx, w, h, opts):
    ctx.set_source_rgb(*hex_color(opts.get("color", "#202227")))
    ctx.rectangle(0, 0, w, h)
    ctx.fill()
    ctx.set_source_rgb(*hex_color(opts.get("line", "#3A3D45")))
    ctx.rectangle(0, h - 2, w, 2)
    ctx.fill()
    text = opts.get("text")
    if text:
        set_font(ctx, round(h * 0.33), bold=True)
        ctx.set_source_rgb(*hex_color(opts.get("text_color", "#8A8F99")))
        x = 24 + ctx.text_extents(text).x_advance / 2.0
        draw_text_centered(ctx, text, x, opts.get("text_y", h / 2.0))


def style_icon(ctx, w, h, opts):
    glyph = GLYPHS[opts["glyph"]]
    color = hex_color(opts["color"]) if "color" in opts else GLYPH_GREY
    caption = opts.get("caption")
    caption_h = min(36.0, h * 0.2) if caption else 0.0
    area = h - caption_h
    ctx.set_source_rgb(*color)
    glyph(ctx, w / 2.0, area / 2.0, min(w, area) * opts.get("scale", 0.8))
    if caption:
        size = fit_font(ctx, caption, w - 8, round(caption_h * 0.55))
        set_font(ctx, size)
        ctx.set_source_rgb(*darker(color, 0.2))
        draw_text_centered(ctx, caption, w / 2.0, h - caption_h / 2.0)


def style_label(ctx, w, h, opts):
    text = opts["text"]
    size = fit_font(ctx, text, w - 4, opts.get("size", round(h * 0.6)))
    set_font(ctx, size)
    ctx.set_source_rgb(*hex_color(opts.get("color", "#4A5560")))
    cx = w / 2.0
    if opts.get("align") == "left":
        cx = 2 + ctx.text_extents(text).x_advance / 2.0
    draw_text_centered(ctx, text, cx, h / 2.0)


def style_frame(ctx, w, h, opts):
    shade = opts.get("shade", 0.0)
    if shade:
        ctx.set_source_rgba(0, 0, 0, shade)
        ctx.rectangle(0, 0, w, h)
        ctx.fill()
    ctx.set_source_rgb(*hex_color(opts.get("color", "#3A3D45")))
    ctx.set_line_width(2.0)
    ctx.rectangle(1, 1, w - 2, h - 2)
    ctx.stroke()


def style_badge(ctx, w, h, opts):
    r = min(w, h) / 2.0 - 1
    ctx.arc(w / 2.0, h / 2.0, r, 0, 2 * math.pi)
    ctx.set_source_rgb(*hex_color(opts.get("color", "#4A4E57")))
    ctx.fill()
    text = opts["text"]
    size = fit_font(ctx, text, r * 1.5, round(r * 1.1), bold=True)
    set_font(ctx, size, bold=True)
    ctx.set_source_rgb(*WHITE)
    draw_text_centered(ctx, text, w / 2.0, h / 2.0)


def style_fill(ctx, w, h, opts):
    ctx.set_source_rgb(*hex_color(opts.get("color", "#000000")))
    ctx.rectangle(0, 0, w, h)
    ctx.fill()


def style_checkbox(ctx, w, h, opts):
    checked = opts.get("checked", False)
    rounded_rect(ctx, 1.5, 1.5, w - 3, h - 3, 4)
    if not opts.get("hollow", False):
        ctx.set_source_rgb(*(ACCENT if checked else WHITE))
        ctx.fill_preserve()
    ctx.set_source_rgb(*(darker(ACCENT) if checked else OUTLINE))
    ctx.set_line_width(1.5)
    ctx.stroke()
    if checked:
        ctx.set_source_rgb(*WHITE)
        glyph_check(ctx, w / 2.0, h / 2.0, min(w, h) * 0.7)


def style_service(ctx, w, h, opts):
    unbound = opts.get("unbound", False)
    fill = (0.70, 0.72, 0.76) if unbound else hex_color(opts["color"])
    if opts.get("pressed", False):
        fill = darker(fill, 0.18)
    rounded_rect(ctx, 2, 2, w - 4, h - 4, min(w, h) * 0.22)
    ctx.set_source_rgb(*fill)
    ctx.fill()
    text = opts["text"]
    size = fit_font(ctx, text, w - 14, round(h * 0.3), bold=True)
    set_font(ctx, size, bold=True)
    ctx.set_source_rgb(*((0.95, 0.95, 0.96) if unbound else WHITE))
    draw_text_centered(ctx, text, w / 2.0, h / 2.0)
    if unbound:
        # A small "+" in the corner: tapping connects the account first.
        ctx.set_source_rgb(*WHITE)
        ctx.set_line_width(max(1.5, w * 0.04))
        cx, cy, r = w - 13, 13, w * 0.08
        ctx.move_to(cx - r, cy)
        ctx.line_to(cx + r, cy)
        ctx.move_to(cx, cy - r)
        ctx.line_to(cx, cy + r)
        ctx.stroke()


def style_appicon(ctx, w, h, opts):
    rounded_rect(ctx, 0, 0, w, h, min(w, h) * 0.22)
    ctx.set_source_rgb(*(hex_color(opts["color"]) if "color" in opts else ACCENT))
    ctx.fill()
    ctx.set_source_rgb(*WHITE)
    glyph_play(ctx, w * 0.53, h / 2.0, min(w, h) * 0.5)


def style_tag(ctx, w, h, opts):
    # Inset so that tags laid edge to edge still stand apart.
    x, y, tw, th = 3.0, 5.0, w - 6.0, h - 10.0
    rounded_rect(ctx, x, y, tw, th, th / 2.0)
    ctx.set_source_rgb(*hex_color(opts.get("color", "#3B342D")))
    ctx.fill_preserve()
    ctx.set_source_rgb(*hex_color(opts.get("border", "#8C7B63")))
    ctx.set_line_width(1.0)
    ctx.stroke()


def style_filter(ctx, w, h, opts):
    """A filter button: a pill with a down arrow at its right end."""
    rounded_rect(ctx, 1, 1, w - 2, h - 2, (h - 2) / 2.0)
    ctx.set_source_rgb(*hex_color(opts.get("color", "#30333B")))
    ctx.fill_preserve()
    ctx.set_source_rgb(*hex_color(opts.get("border", "#454952")))
    ctx.set_line_width(1.0)
    ctx.stroke()
    style_arrow_at(ctx, w - 22, h / 2.0, 10, hex_color("#F3DFCC"))


def style_arrow_at(ctx, cx, cy, size, color):
    ctx.move_to(cx - size / 2.0, cy - size * 0.25)
    ctx.line_to(cx + size / 2.0, cy - size * 0.25)
    ctx.line_to(cx, cy + size * 0.3)
    ctx.close_path()
    ctx.set_source_rgb(*color)
    ctx.fill()


def style_arrow(ctx, w, h, opts):
    """A down arrow filling the picture."""
    ctx.move_to(0, 0)
    ctx.line_to(w, 0)
    ctx.line_to(w / 2.0, h)
    ctx.close_path()
    ctx.set_source_rgb(*hex_color(opts.get("color", "#FFFFFF")))
    ctx.fill()


def style_round(ctx, w, h, opts):
    r = min(w, h) / 2.0 - 1.0
    cx, cy = w / 2.0, h / 2.0
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.set_source_rgba(*hex_rgba(opts.get("color", "#E8455C")))
    ctx.fill()
    if "ring" in opts:
        ctx.arc(cx, cy, r - 0.75, 0, 2 * math.pi)
        ctx.set_source_rgba(*hex_rgba(opts["ring"]))
        ctx.set_line_width(1.5)
        ctx.stroke()
    ctx.set_source_rgba(*hex_rgba(opts.get("glyph_color", "#FFFFFF")))
    size = r * 0.9
    # A play triangle looks centred a little right of the middle.
    shift = size * 0.08 if opts["glyph"] in ("play", "next") else 0.0
    GLYPHS[opts["glyph"]](ctx, cx + shift, cy, size)


def style_fade(ctx, w, h, opts):
    gradient = cairo.LinearGradient(0, 0, 0, h)
    gradient.add_color_stop_rgba(0, *hex_rgba(opts["top"]))
    gradient.add_color_stop_rgba(1, *hex_rgba(opts["bottom"]))
    ctx.rectangle(0, 0, w, h)
    ctx.set_source(gradient)
    ctx.fill()


def style_cover(ctx, w, h, opts):
    gradient = cairo.LinearGradient(0, 0, w, h)
    gradient.add_color_stop_rgb(0, *hex_color("#2B2420"))
    gradient.add_color_stop_rgb(1, *hex_color("#14161A"))
    ctx.rectangle(0, 0, w, h)
    ctx.set_source(gradient)
    ctx.fill()
    # Rows of faint MV tiles drifting across, brighter towards the middle.
    tile_w, tile_h, gap = 150, 88, 18
    for row in range(-1, int(h / (tile_h + gap)) + 2):
        offset = (row * 61) % (tile_w + gap)
        for col in range(-1, int(w / (tile_w + gap)) + 2):
            x = col * (tile_w + gap) - offset
            y = row * (tile_h + gap) + 20
            mid = abs((x + tile_w / 2.0) / w - 0.5) + abs((y + tile_h / 2.0) / h - 0.5)
            alpha = max(0.03, 0.16 - mid * 0.18)
            rounded_rect(ctx, x, y, tile_w, tile_h, 6)
            ctx.set_source_rgba(0.91, 0.27, 0.36, alpha if (row + col) % 3 == 0 else alpha * 0.5)
            ctx.fill()
def style_shelf(ctx, w, h, opts):
    """The song-list popup's shelf: an opaque dark card with rounded corners and a warm edge.
    It stops 22 points above the popup's bottom: in the player the popup's bottom edge lies that
    far inside the control bar, whose time labels stay in sight under it."""
    top = 10.0
    bottom = h - 22.0
    rounded_rect(ctx, 4, top, w - 8, bottom - top, 14)
    gradient = cairo.LinearGradient(0, top, 0, bottom)
    gradient.add_color_stop_rgb(0, 0.17, 0.18, 0.21)
    gradient.add_color_stop_rgb(1, 0.09, 0.10, 0.12)
    ctx.set_source(gradient)
    ctx.fill()
    ctx.set_source_rgb(*ACCENT)
    ctx.rectangle(24, top, w - 48, 2)
    ctx.fill()


def glyph_note(ctx, cx, cy, s):
    """Two quavers joined by a beam."""
    ctx.set_line_width(s * 0.12)
    for dx in (-0.45, 0.35):
        ctx.arc(cx + dx * s, cy + 0.45 * s, s * 0.2, 0, 2 * math.pi)
        ctx.fill()
        ctx.move_to(cx + dx * s + s * 0.17, cy + 0.45 * s)
        ctx.line_to(cx + dx * s + s * 0.17, cy - 0.45 * s + (0.12 * s if dx > 0 else 0))
        ctx.stroke()
    ctx.move_to(cx - 0.28 * s, cy - 0.5 * s)
    ctx.line_to(cx + 0.55 * s, cy - 0.35 * s)
    ctx.set_line_width(s * 0.2)
    ctx.stroke()


def style_slot(ctx, w, h, opts):
    """A slot of the song-list popup: a card with a note over the space where its name and
    count are written; an empty slot is a dashed outline with a plus."""
    if opts.get("empty"):
        rounded_rect(ctx, 2, 2, w - 4, h - 4, 10)
        ctx.set_dash([5, 4])
        ctx.set_line_width(1.5)
        ctx.set_source_rgba(1, 1, 1, 0.28)
        ctx.stroke()
        ctx.set_dash([])
        ctx.set_source_rgba(1, 1, 1, 0.28)
        glyph_plus(ctx, w / 2.0, h / 2.0, 14)
        return
    pressed = opts.get("pressed")
    rounded_rect(ctx, 1, 1, w - 2, h - 2, 10)
    ctx.set_source_rgb(*(hex_color("#4A3036") if pressed else hex_color("#30333B")))
    ctx.fill_preserve()
    ctx.set_line_width(3 if pressed else 1)
    ctx.set_source_rgb(*(ACCENT if pressed else hex_color("#454952")))
    ctx.stroke()
    ctx.set_source_rgb(*(WHITE if pressed else ACCENT))
    glyph_note(ctx, w / 2.0, 30, 18)


def style_clock(ctx, w, h, opts):
    """The sleep clock's plate: warm when the timer is on, dimmed when off."""
    on = opts.get("on", False)
    rounded_rect(ctx, 0.5, 0.5, w - 1, h - 1, 14)
    ctx.set_source_rgb(*hex_color("#3C2D26" if on else "#2F2521"))
    ctx.fill_preserve()
    ctx.set_source_rgb(*hex_color("#5A463C" if on else "#3A2F2A"))
    ctx.set_line_width(1.0)
    ctx.stroke()


def style_dial(ctx, w, h, opts):
    """A length of the sleep timer: minutes in a ring, filled when chosen."""
    on = opts.get("on", False)
    r = min(w, h) / 2.0 - 3
    ctx.arc(w / 2.0, h / 2.0, r, 0, 2 * math.pi)
    ctx.set_source_rgb(*(hex_color("#E89B28") if on else hex_color("#2B201C")))
    ctx.fill_preserve()
    ctx.set_line_width(3)
    ctx.set_source_rgb(*(hex_color("#F6C778") if on else hex_color("#8C7668")))
    ctx.stroke()
    color = hex_color("#2B201C") if on else hex_color("#F3DFCC")
    size = fit_font(ctx, opts["text"], r * 1.3, round(r * 0.8), bold=True)
    set_font(ctx, size, bold=True)
    ctx.set_source_rgb(*color)
    draw_text_centered(ctx, opts["text"], w / 2.0, h / 2.0 - r * 0.12)
    set_font(ctx, round(r * 0.28))
    draw_text_centered(ctx, "分钟", w / 2.0, h / 2.0 + r * 0.48)


def style_dot(ctx, w, h, opts):
    ctx.arc(w / 2.0, h / 2.0, min(w, h) * opts.get("size", 0.28), 0, 2 * math.pi)
    ctx.set_source_rgb(*hex_color(opts.get("color", "#C9CDD3")))
    ctx.fill()


def style_guide(ctx, w, h, opts):
    """A page of the first-run guide: a big sign on a soft band, a headline and a line."""
    grad = cairo.LinearGradient(0, 0, 0, h)
    grad.add_color_stop_rgb(0, 1.0, 0.97, 0.96)
    grad.add_color_stop_rgb(1, 0.98, 0.90, 0.91)
    ctx.set_source(grad)
    ctx.rectangle(0, 0, w, h)
    ctx.fill()
    cx, cy = w / 2.0, h * 0.36
    ctx.arc(cx, cy, h * 0.17, 0, 2 * math.pi)
    ctx.set_source_rgb(*ACCENT)
    ctx.fill()
    ctx.set_source_rgb(*WHITE)
    GLYPHS[opts["glyph"]](ctx, cx, cy, h * 0.17)
    set_font(ctx, fit_font(ctx, opts["title"], w - 120, 46, bold=True), bold=True)
    ctx.set_source_rgb(*hex_color("#30333B"))
    draw_text_centered(ctx, opts["title"], cx, h * 0.62)
    set_font(ctx, fit_font(ctx, opts["text"], w - 160, 24))
    ctx.set_source_rgb(*SECONDARY_TEXT)
    draw_text_centered(ctx, opts["text"], cx, h * 0.70)


def style_coach(ctx, w, h, opts):
    """A hint over the home page: a dark veil with a clear spot and a line of text."""
    sx, sy, sr = opts["spot"]
    ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    ctx.rectangle(0, 0, w, h)
    ctx.new_sub_path()
    ctx.arc(sx, sy, sr, 0, 2 * math.pi)
    ctx.set_source_rgba(0, 0, 0, 0.68)
    ctx.fill()
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)
    ctx.set_source_rgb(*WHITE)
    ctx.set_line_width(3)
    ctx.set_dash([10, 8])
    ctx.arc(sx, sy, sr, 0, 2 * math.pi)
    ctx.stroke()
    ctx.set_dash([])
    ctx.set_line_width(5)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    kind = opts["arrow"]
    if kind == "swipe":
        for d in (-1, 1):
            ctx.move_to(sx + d * 60, sy + sr + 60)
            ctx.line_to(sx + d * 220, sy + sr + 60)
            ctx.stroke()
            ctx.move_to(sx + d * 200, sy + sr + 42)
            ctx.line_to(sx + d * 224, sy + sr + 60)
            ctx.line_to(sx + d * 200, sy + sr + 78)
            ctx.stroke()
        ty = sy + sr + 120
    elif kind == "tap":
        # The arrow comes from the upper left, or from the upper right where the spot sits too
        # near the left edge to leave it room (the menu button).
        d = 1 if sx - sr - 180 < 0 else -1
        ctx.move_to(sx + d * (sr + 180), sy - sr - 120)
        ctx.curve_to(sx + d * (sr + 60), sy - sr - 120, sx + d * (sr + 20), sy - 40, sx + d * (sr + 6), sy - 10)
        ctx.stroke()
        ty = sy - sr - 160
    else:
        ctx.move_to(sx + sr + 10, sy)
        ctx.curve_to(sx + sr + 160, sy - 40, sx + sr + 260, sy + 40, sx + sr + 340, sy + 10)
        ctx.stroke()
        ctx.move_to(sx + sr + 318, sy - 8)
        ctx.line_to(sx + sr + 344, sy + 10)
        ctx.line_to(sx + sr + 318, sy + 30)
        ctx.stroke()
        ty = sy + sr + 90
    text = opts["text"]
    set_font(ctx, fit_font(ctx, text, w - 160, 30, bold=True), bold=True)
    draw_text_centered(ctx, text, w / 2.0, ty)
    set_font(ctx, 20)
    ctx.set_source_rgba(1, 1, 1, 0.8)
    draw_text_centered(ctx, "点击任意位置继续", w / 2.0, h - 60)


def style_tab(ctx, w, h, opts):
    """A button of the settings page's column: a symbol over its name; warm when selected."""
    selected = opts.get("selected", False)
    rounded_rect(ctx, 1, 1, w - 2, h - 2, 10)
    ctx.set_source_rgb(*hex_color("#E89B28" if selected else "#3C2D26"))
    ctx.fill_preserve()
    ctx.set_source_rgb(*hex_color("#F0B860" if selected else "#5A463C"))
    ctx.set_line_width(1.0)
    ctx.stroke()
    color = hex_color("#2B201C" if selected else "#F3DFCC")
    ctx.set_source_rgb(*color)
    GLYPHS[opts["glyph"]](ctx, w / 2.0, h * 0.4, h * 0.42)
    text = opts["text"]
    set_font(ctx, fit_font(ctx, text, w - 8, round(h * 0.17), bold=True), bold=True)
    ctx.set_source_rgb(*color)
    draw_text_centered(ctx, text, w / 2.0, h * 0.8)


def style_avatar(ctx, w, h, opts):
    ctx.arc(w / 2.0, h / 2.0, min(w, h) / 2.0 - 1, 0, 2 * math.pi)
    ctx.set_source_rgb(*hex_color("#5A463C"))
    ctx.fill()
    ctx.save()
    ctx.arc(w / 2.0, h / 2.0, min(w, h) / 2.0 - 1, 0, 2 * math.pi)
    ctx.clip()
    ctx.set_source_rgb(*hex_color("#C4B6A9"))
    glyph_person(ctx, w / 2.0, h * 0.56, min(w, h) * 0.8)
    ctx.restore()


def style_navitem(ctx, w, h, opts):
    """An entry of the open main menu: a symbol over its name, warm when pressed."""
    color = hex_color("#E8455C" if opts.get("pressed") else "#E8E3D3")
    ctx.set_source_rgb(*color)
    GLYPHS[opts["glyph"]](ctx, w / 2.0, h * 0.34, h * 0.56)
    text = opts["text"]
    set_font(ctx, fit_font(ctx, text, w - 4, 12, bold=True), bold=True)
    ctx.set_source_rgb(*color)
    draw_text_centered(ctx, text, w / 2.0, h * 0.84)


STYLES = {
    "shelf": style_shelf,
    "slot": style_slot,
    "navitem": style_navitem,
    "tab": style_tab,
    "avatar": style_avatar,
    "service": style_service,
    "appicon": style_appicon,
    "checkbox": style_checkbox,
    "round": style_round,
    "filter": style_filter,
    "arrow": style_arrow,
    "fade": style_fade,
    "cover": style_cover,
    "button": style_button,
    "panel": style_panel,
    "icon": style_icon,
    "label": style_label,
    "fill": style_fill,
    "bar": style_bar,
    "frame": style_frame,
    "badge": style_badge,
    "tag": style_tag,
    "clock": style_clock,
    "dial": style_dial,
    "dot": style_dot,
    "guide": style_guide,
    "coach": style_coach,
}


# ---------------------------------------------------------------- output

def file_names(name):
    stem = name[:-4] if name.endswith(".png") else name
    return stem + ".png", stem + "@2x.png"


def render(row, scale, path):
    name, w, h, style, opts = row
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, int(round(w * scale)), int(round(h * scale)))
    ctx = cairo.Context(surface)
    ctx.scale(scale, scale)
    opts_ = cairo.FontOptions()
    opts_.set_antialias(cairo.ANTIALIAS_GRAY)
    ctx.set_font_options(opts_)
    STYLES[style](ctx, w, h, opts)
    surface.flush()
    tmp = path + ".tmp"
    surface.write_to_png(tmp)
    os.replace(tmp, path)


def main(argv):
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(root, "resources", "images"))
    parser.add_argument("--only", nargs="*", help="draw only these names")
    args = parser.parse_args(argv)

    names = [row[0] for row in ARTWORK]
    dupes = {n for n in names if names.count(n) > 1}
    if dupes:
        sys.exit("make_artwork: duplicate names: " + ", ".join(sorted(dupes)))
    for row in ARTWORK:
        if row[3] not in STYLES:
            sys.exit("make_artwork: %s: unknown style %r" % (row[0], row[3]))

    os.makedirs(args.out, exist_ok=True)
    count = 0
    for row in ARTWORK:
        if args.only and row[0] not in args.only:
            continue
        one, two = file_names(row[0])
        render(row, 1, os.path.join(args.out, one))
        render(row, 2, os.path.join(args.out, two))
        count += 1
    print("make_artwork: %d pictures (x2 scales) in %s" % (count, args.out))


if __name__ == "__main__":
    main(sys.argv[1:])
