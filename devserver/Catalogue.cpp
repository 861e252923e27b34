/*
 * Builds a repeatable sample catalogue from a seed, then answers lookups and renders its records
 * as JSON. Catalogue::generate makes artists and users first, since each MV picks from both, and
 * ranks the charts last, from the finished MVs. Artists, users and MVs draw from separate streams,
 * where the order of draws decides the values. The lookups are linear scans returning pointers
 * into the catalogue's own containers, so a pointer must not outlive a change to its container.
 */
#include "devserver/Catalogue.h"

#include "devserver/Seeded.h"

#include "kit/base/Crypto.h"

#include <algorithm>
#include <array>

namespace devserver {

namespace {

// Stream tags: each collection draws from its own stream, so adding a collection never
// changes the ones that exist.
constexpr std::uint64_t kArtists = 0xA1;
constexpr std::uint64_t kMVs = 0xB2;
constexpr std::uint64_t kUsers = 0xC3;

// The tag lands in both the top and the bottom byte, so for one seed two different tags always
// give different starting values.
Seeded stream(std::uint64_t seed, std::uint64_t tag) {
    return Seeded(seed * 0x100000001B3ull ^ (tag << 56) ^ tag);
}

// The ids are compared as literals elsewhere: languageForArea branches on them, and generate gives
// area "3" Western names and titles. Renumbering an area means changing those tests too.
const std::vector<Category> kAreas = {
    {"1", "内地"}, {"2", "港台"}, {"3", "欧美"}, {"4", "日本"}, {"5", "韩国"},
};
const std::vector<Category> kStyles = {
    {"1", "流行"}, {"2", "摇滚"}, {"3", "民谣"}, {"4", "电子"},
    {"5", "嘻哈"}, {"6", "R&B"},  {"7", "爵士"}, {"8", "古典"},
};
const std::vector<Category> kLanguages = {
    {"1", "国语"}, {"2", "粤语"}, {"3", "英语"}, {"4", "日语"}, {"5", "韩语"}, {"6", "其他"},
};

constexpr std::array kSurnames = {"林", "苏", "叶", "许", "沈", "顾", "江", "白", "秦", "温",
                                  "夏", "陆", "程", "乔", "方", "宋", "唐", "萧", "岑", "季"};
constexpr std::array kGiven = {"晓岚", "子墨", "一凡", "若溪", "星河", "思远", "雨桐",
                               "嘉宁", "亦辰", "南风", "清歌", "未央", "知秋", "映雪",
                               "听澜", "北辰", "初晴", "暮云", "书瑶", "云起"};
constexpr std::array kBands = {"星尘乐队", "白日梦乐团", "夜航船", "北纬三十度", "纸飞机",
                               "橘子海岸", "青鸟合唱团", "慢半拍", "月光电台",   "旧唱片"};
constexpr std::array kWesternFirst = {"Mira", "Jonah", "Elise", "Theo", "Nadia", "Owen", "Lena", "Felix"};
constexpr std::array kWesternLast = {"Vale",  "Harrow", "Quill",  "Marlowe",
                                     "Sable", "Wren",   "Calder", "Frost"};

constexpr std::array kTitleHeads = {"夏日",   "星空", "海边", "午夜", "微光",   "远方",
                                    "旧时光", "雨季", "风中", "晚安", "十七岁", "城南",
                                    "月台",   "黎明", "纸短", "银河", "初雪",   "蓝色"};
constexpr std::array kTitleTails = {"的约定", "情书", "列车", "回忆", "少年", "之城", "花火", "旋律", "告白",
                                    "梦境",   "来信", "未眠", "的歌", "漫步", "心跳", "之外", "慢慢", "再见"};
constexpr std::array kWesternTitles = {"Paper Moon",       "Northbound",    "Glass Harbor", "Slow Tide",
                                       "Neon Orchard",     "Quiet Engines", "Silver Lines", "Lanterns",
                                       "Afterglow Avenue", "Blue Static"};
constexpr std::array kVersions = {"", "", "", "", "(Live)", "(官方版)", "(现场版)", "(MV版)"};
constexpr std::array kNicknames = {"听歌的猫",   "夜跑者",     "小鹿乱撞", "耳机里的海", "晴天娃娃",
                                   "练习生七号", "咖啡不加糖", "南方的风", "慢热型",     "追光者"};

// An id missing from the list gives empty text rather than an error.
std::string categoryName(const std::vector<Category>& list, std::string_view id) {
    const Category* c = Catalogue::findCategory(list, id);
    return c ? c->name : std::string();
}

std::string languageForArea(std::string_view areaId, Seeded& r) {
    if (areaId == "1") return "1";
    // One outcome in three is Cantonese, the others Mandarin. Only this area uses up a draw, so an
    // MV's area affects the values drawn after it.
    if (areaId == "2") return r.range(0, 2) == 0 ? "2" : "1";
    if (areaId == "3") return "3";
    if (areaId == "4") return "4";
    return "5";
}

} // namespace

Catalogue Catalogue::generate(std::uint64_t seed, CatalogueOptions options) {
    Catalogue c;
    c.seed = seed;
    c.areas = kAreas;
    c.styles = kStyles;
    c.languages = kLanguages;

    Seeded ar = stream(seed, kArtists);
    for (int i = 0; i < options.artistCount; ++i) {
        Artist a;
        // The step of 7 exceeds the largest offset, 6, so ids rise and never repeat: the first
        // artist falls in 3000 to 3006, the second in 3007 to 3013.
        a.id = std::to_string(3000 + i * 7 + int(ar.range(0, 6)));
        a.areaId = ar.pick(kAreas).id;
        if (a.areaId == "3") {
            a.name = std::string(ar.pick(kWesternFirst)) + " " + ar.pick(kWesternLast);
            a.kind = ar.range(0, 1) ? "男歌手" : "女歌手";
        } else if (ar.range(0, 7) == 0) {
            a.name = ar.pick(kBands);
            a.kind = "组合";
        } else {
            a.name = std::string(ar.pick(kSurnames)) + ar.pick(kGiven);
            a.kind = ar.range(0, 1) ? "男歌手" : "女歌手";
        }
        c.artists.push_back(std::move(a));
    }

    Seeded ur = stream(seed, kUsers);
    for (int i = 0; i < options.userCount; ++i) {
        User u;
        // Unique for the same reason: offsets reach 9 and the step is 11.
        u.userid = std::to_string(80000 + i * 11 + int(ur.range(0, 9)));
        u.username = "listener" + std::to_string(i + 1) + "@qelulyrio.test";
        u.password = "secret" + std::to_string(i + 1);
        // Nicknames repeat from the eleventh user on, as the table has ten.
        u.nickname = std::string(kNicknames[std::size_t(i) % kNicknames.size()]);
        // Derived from the seed and the user id alone, so a session credential stays the same when
        // the same seed is generated again.
        u.userHex = kit::md5Hex("user:" + std::to_string(seed) + ":" + u.userid);
        c.users.push_back(std::move(u));
    }

    // An extra draw from this stream inside the loop would shift the values that follow it, for
    // this MV and the later ones.
    Seeded mr = stream(seed, kMVs);
    std::int64_t flvid = 100000 + mr.range(0, 899) * 1000;
    // Without artists no MVs are made, since each one needs a singer to pick.
    for (int i = 0; i < options.mvCount && !c.artists.empty(); ++i) {
        MV mv;
        // Adding at least 1 each time keeps the ids rising, and so unique.
        flvid += mr.range(1, 40);
        mv.flvid = std::to_string(flvid);
        mv.cid = std::to_string(700000 + i * 3 + int(mr.range(0, 2)));
        const Artist& artist = mr.pick(c.artists);
        // The artist's name and area are copied into the MV; later edits to the artist do not
        // reach it.
        mv.singer = artist.name;
        mv.artistId = artist.id;
        mv.areaId = artist.areaId;
        mv.languageId = languageForArea(artist.areaId, mr);
        mv.styleId = mr.pick(kStyles).id;
        if (artist.areaId == "3")
            mv.title = mr.pick(kWesternTitles);
        else
            mv.title = std::string(mr.pick(kTitleHeads)) + mr.pick(kTitleTails);
        // The suffix must be in place before introduce is composed, which quotes the full title.
        mv.title += mr.pick(kVersions);
        // Whole seconds plus a millisecond part: 150 s and 40 ms give 150040.
        mv.durationMs = mr.range(150, 330) * 1000 + mr.range(0, 999);
        mv.times = mr.range(100, 2000000);
        mv.commentNum = mr.range(0, 5000);
        mv.vgaFilesize = mr.range(8, 30) * 1000000 + mr.range(0, 999999);
        // At least twice the smaller file: 8500000 gives 17000000 to 17999999.
        mv.rtipadFilesize = mv.vgaFilesize * 2 + mr.range(0, 999999);
        mv.userId = c.users.empty() ? "0" : mr.pick(c.users).userid;
        mv.year = int(mr.range(2008, 2014));
        mv.introduce = mv.singer + "演唱的《" + mv.title + "》，" + std::to_string(mv.year) + "年发行。";
        mv.tags = categoryName(kStyles, mv.styleId) + "," + categoryName(kAreas, mv.areaId);
        c.mvs.push_back(std::move(mv));
    }

    // An empty areaId selects the whole catalogue. The pointers serve only for sorting; the chart
    // keeps flvids, so it stays usable when the catalogue is copied or its MVs move.
    auto ranked = [&](std::string_view areaId) {
        std::vector<const MV*> list;
        for (const MV& mv : c.mvs)
            if (areaId.empty() || mv.areaId == areaId) list.push_back(&mv);
        // Stable, so MVs with equal plays keep their catalogue order and the ranking is
        // repeatable. It is a snapshot: changing times afterwards does not reorder a chart.
        std::stable_sort(list.begin(), list.end(),
                         [](const MV* a, const MV* b) { return a->times > b->times; });
        if (list.size() > 50) list.resize(50);
        std::vector<std::string> ids;
        for (const MV* mv : list)
            ids.push_back(mv->flvid);
        return ids;
    };
    c.charts.push_back({"all", "总榜", ranked("")});
    // The chart shares its area's id. An area without MVs still gets a chart, with an empty list.
    for (const Category& area : kAreas)
        c.charts.push_back({area.id, area.name + "榜", ranked(area.id)});

    c.switches["switch_reccommend"] = "1";
    c.switches["switch_m3u8"] = "0";
    c.switches["switch_m3u8_duration"] = "900000";
    return c;
}

const MV* Catalogue::findMV(std::string_view flvid) const {
    for (const MV& mv : mvs)
        if (mv.flvid == flvid) return &mv;
    return nullptr;
}

MV* Catalogue::findMV(std::string_view flvid) {
    // Reuses the const search; casting const away is allowed because this overload runs on a
    // non-const object.
    return const_cast<MV*>(static_cast<const Catalogue*>(this)->findMV(flvid));
}

const Artist* Catalogue::findArtist(std::string_view id) const {
    for (const Artist& a : artists)
        if (a.id == id) return &a;
    return nullptr;
}

const User* Catalogue::findUser(std::string_view userid) const {
    for (const User& u : users)
        if (u.userid == userid) return &u;
    return nullptr;
}

const User* Catalogue::findUserByName(std::string_view username) const {
    for (const User& u : users)
        if (u.username == username) return &u;
    return nullptr;
}

const Chart* Catalogue::findChart(std::string_view id) const {
    for (const Chart& ch : charts)
        if (ch.id == id) return &ch;
    return nullptr;
}

const kit::Value* Catalogue::extra(std::string_view table, std::string_view key) const {
    const kit::Value* t = kit::find(extras, table);
    return t ? t->find(key) : nullptr;
}

const Category* Catalogue::findCategory(const std::vector<Category>& list, std::string_view id) {
    for (const Category& cat : list)
        if (cat.id == id) return &cat;
    return nullptr;
}

kit::Value Catalogue::videoJson(const MV& mv, std::string_view baseUrl) const {
    std::string base(baseUrl);
    kit::Value v = kit::Dictionary{};
    v["flvid"] = mv.flvid;
    v["cid"] = mv.cid;
    v["title"] = mv.title;
    v["singer"] = mv.singer;
    // Numbers go out as decimal text, here in milliseconds: 215040 becomes "215040".
    v["duration"] = std::to_string(mv.durationMs);
    v["pic"] = base + picturePath(mv.flvid, PictureSize::Small);
    v["mpic"] = base + picturePath(mv.flvid, PictureSize::Middle);
    v["bpic"] = base + picturePath(mv.flvid, PictureSize::Big);
    v["web_url"] = base + "/site/mv/" + mv.flvid + ".html";
    v["introduce"] = mv.introduce;
    // Looked up in this catalogue's own styles at call time, whereas tags was fixed as text by
    // generate.
    v["style"] = categoryName(styles, mv.styleId);
    v["cname"] = categoryName(styles, mv.styleId);
    v["tags"] = mv.tags;
    v["times"] = std::to_string(mv.times);
    v["comment_num"] = std::to_string(mv.commentNum);
    v["user_id"] = mv.userId;
    v["opera_id"] = "0";
    v["chk_yn"] = "y";
    v["videotype"] = "1";
    v["vga_filesize"] = std::to_string(mv.vgaFilesize);
    v["rtipad_filesize"] = std::to_string(mv.rtipadFilesize);
    return v;
}

kit::Value Catalogue::videosJson(const std::vector<const MV*>& list, std::string_view baseUrl) const {
    kit::Array out;
    out.reserve(list.size());
    for (const MV* mv : list)
        if (mv) out.push_back(videoJson(*mv, baseUrl));
    return out;
}

// The password and login name are left out of the record.
kit::Value Catalogue::userJson(const User& user, std::string_view baseUrl) const {
    kit::Value v = kit::Dictionary{};
    v["userid"] = user.userid;
    v["nickname"] = user.nickname;
    // The "face" prefix is what pictureTitle strips to find the user again, so both must change
    // together.
    v["ufaceurl"] = std::string(baseUrl) + picturePath("face" + user.userid);
    v["user_hex"] = user.userHex;
    return v;
}

std::string Catalogue::picturePath(std::string_view id, PictureSize size) {
    const char* suffix = size == PictureSize::Middle ? "_m" : size == PictureSize::Big ? "_b" : "";
    return "/pic/" + std::string(id) + suffix + ".png";
}

std::string Catalogue::mediaPath(std::string_view flvid, std::string_view quality) {
    return "/media/" + std::string(flvid) + "_" + std::string(quality) + ".mp4";
}

std::string Catalogue::pictureTitle(std::string_view id) const {
    // The order decides which name wins when an id occurs in several collections.
    if (const MV* mv = findMV(id)) return mv->title;
    if (const Artist* a = findArtist(id)) return a->name;
    // For "face80003" the user looked up is "80003". An unknown user falls through to
    // pictureTitles and then to the id itself. Testing the prefix first also ensures that
    // substr(4) starts within the text.
    if (id.substr(0, 4) == "face")
        if (const User* u = findUser(id.substr(4))) return u->nickname;
    if (auto named = pictureTitles.find(id); named != pictureTitles.end()) return named->second;
    return std::string(id);
}

} // namespace devserver
