/*
 * Plays the song-list side of the content server: the lists of each user, changes to them, paging
 * through their MVs and picking a list another user shares. One SonglistState, shared by the
 * handlers, holds what changes between requests. A user's lists are set up at the first request
 * that touches them, from the test's extras or a seeded pattern, and are read from the state
 * afterwards. The MVs of such a list are worked out on each read until add_song or delete_song
 * stores a copy in it.
 */
#include "devserver/SongListApi.h"

#include "devserver/Catalogue.h"
#include "devserver/Seeded.h"
#include "devserver/Server.h"

#include "kit/base/Log.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace devserver {

namespace {

constexpr const char* kLogArea = "devserver.songlists";
constexpr const char* kDefaultId = "-1";
constexpr const char* kDefaultName = "默认歌单";
// Catalogue time of the seeded lists: 2014-01-01, a day apart.
constexpr double kSeededTime = 1388534400;

constexpr std::array<const char*, 10> kMoodNames = {"开心", "伤感", "安静", "激动", "浪漫",
                                                    "怀旧", "治愈", "励志", "孤独", "放松"};
constexpr std::array<const char*, 8> kListNames = {"开车听",   "午后时光", "跑步歌单", "深夜电台",
                                                   "经典老歌", "周末派对", "学习专注", "旅行路上"};

struct Songlist {
    std::string id;
    std::string name;
    // Stays true for a created list, and for a described one without "is_share".
    bool isShare = true;
    double timestamp = 0;
    // Until the list is first changed its MVs are read afresh (the test's extras or a seeded
    // pick), so sample data set after the first touch still counts.
    std::optional<std::vector<std::string>> flvids;
};

struct Owner {
    std::vector<Songlist> lists; // oldest first; the default list first of all
    // Grows by one with each shared list handed to this user; get_share_songlist refuses at
    // kDailyPicks.
    std::int64_t picks = 0;
};

// What the server remembers between requests. Handlers run under the server's lock.
struct SonglistState {
    // Keyed by user id. Inserting into a std::map leaves its other elements in place, so a
    // reference to one Owner survives the setting up of others; get_share_songlist relies on this.
    std::map<std::string, Owner, std::less<>> owners;
    // One count for all users: created lists get "5000", "5001" and so on, whoever makes them.
    std::int64_t nextId = 5000;
    // Also one count for all users, so successive picks move on through the shared lists whoever
    // asks.
    std::int64_t pickTurn = 0;
};

// Anything but an array gives an empty list, and items without a text form are dropped.
std::vector<std::string> textList(const kit::Value* v) {
    std::vector<std::string> out;
    if (!v || !v->isArray()) return out;
    for (const kit::Value& item : *v->array())
        if (auto s = item.stringWithObject()) out.push_back(*s);
    return out;
}

// A song list that no test described: a seeded pick of 5 to 40 MVs, the same on every run.
std::vector<std::string> seededSonglist(const Catalogue& c, std::string_view key) {
    // The key gives each list its own series of draws, and the catalogue's seed changes all of
    // them together.
    Seeded r(stableHash(key) ^ c.seed);
    std::vector<std::string> out;
    // The modulo below would divide by zero without an MV.
    if (c.mvs.empty()) return out;
    auto count = r.range(5, 40);
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string& id = c.mvs[std::size_t(r.next() % c.mvs.size())].flvid;
        // A repeated draw is skipped but still counts as a turn, so the list can be shorter than
        // the drawn count: 12 draws that hit one MV twice give 11 entries.
        if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    }
    return out;
}

std::vector<std::string> sampleVideos(const Catalogue& c, const std::string& userId,
                                      const std::string& listId) {
    // Owner and list together, as in "42/-1", because the default list has the same id for each
    // user. A described list wins even when it is empty; only a missing entry leads to the seeded
    // pick.
    const std::string key = userId + "/" + listId;
    if (const kit::Value* named = c.extra("songlist_videos", key)) return textList(named);
    return seededSonglist(c, key);
}

std::vector<std::string> videosOf(const Catalogue& c, const std::string& userId, const Songlist& list) {
    return list.flvids ? *list.flvids : sampleVideos(c, userId, list.id);
}

// The first change fixes the list: its sample MVs are copied in, and extras set for it later no
// longer count. The reference points into the list, so it must not be used once that list is moved
// or erased.
std::vector<std::string>& mutableVideos(const Catalogue& c, const std::string& userId, Songlist& list) {
    if (!list.flvids) list.flvids = sampleVideos(c, userId, list.id);
    return *list.flvids;
}

std::vector<Songlist> describedLists(const kit::Value& described) {
    std::vector<Songlist> out;
    if (!described.isArray()) return out;
    // Described in reply order (newest first): kept oldest first.
    for (auto it = described.array()->rbegin(); it != described.array()->rend(); ++it) {
        const kit::Value* id = it->find("id");
        auto text = id ? id->stringWithObject() : std::nullopt;
        // Requests find a list by its id, so an entry without one is left out.
        if (!text) continue;
        Songlist list;
        list.id = *text;
        const kit::Value* name = it->find("songlist_name");
        list.name = name ? name->stringWithObject().value_or("") : "";
        if (const kit::Value* share = it->find("is_share")) list.isShare = share->boolValue();
        if (const kit::Value* time = it->find("timestamp")) list.timestamp = time->doubleValue();
        out.push_back(std::move(list));
    }
    return out;
}

// Finds the user's lists or sets them up on first touch. A described user gets just the described
// lists, with no default one added. Any other user gets the default list, and one the catalogue
// knows gets two to four seeded lists as well. Once stored, the user no longer follows changes of
// the "songlists" extras.
Owner& ownerOf(SonglistState& state, const Catalogue& c, const std::string& userId) {
    auto found = state.owners.find(userId);
    if (found != state.owners.end()) return found->second;
    Owner owner;
    if (const kit::Value* described = c.extra("songlists", userId)) {
        owner.lists = describedLists(*described);
    } else {
        owner.lists.push_back({kDefaultId, kDefaultName, true, kSeededTime, std::nullopt});
        if (c.findUser(userId)) {
            Seeded r(stableHash("songlists:" + userId) ^ c.seed);
            // The order of the draws is part of the sample data: the count, the first name, then
            // one draw per list for its sharing. Moving or adding a draw changes the lists that a
            // given seed produces.
            const auto extra = r.range(2, 4);
            const std::uint64_t firstName = r.next();
            for (std::int64_t i = 0; i < extra; ++i) {
                Songlist list;
                // Each user gets a block of ten ids, enough for the four lists at most: a hash
                // ending in 123 gives "2230", "2231" and so on. Two users may get the same block,
                // which does no harm as ids are looked up within one owner.
                list.id = std::to_string(1000 + (stableHash(userId) % 1000) * 10 + std::uint64_t(i));
                // Neighbouring names, wrapping at the end of the table, so one user's seeded lists
                // differ in name: a first name of 7 gives entries 7, 0 and 1.
                list.name = kListNames[std::size_t((firstName + std::uint64_t(i)) % kListNames.size())];
                // One value of the four makes the list private.
                list.isShare = r.range(0, 3) != 0;
                // The first seeded list is a day younger than the default one and each further
                // list a day more, which keeps the oldest-first order.
                list.timestamp = kSeededTime + 86400.0 * double(i + 1);
                owner.lists.push_back(std::move(list));
            }
        }
    }
    return state.owners.emplace(userId, std::move(owner)).first->second;
}

// The pointer leads into the owner's vector, so adding or erasing a list can invalidate it. An
// unknown id gives nullptr.
Songlist* findList(Owner& owner, std::string_view id) {
    for (Songlist& l : owner.lists)
        if (l.id == id) return &l;
    return nullptr;
}

kit::Value listJson(const Catalogue& c, const std::string& userId, const Songlist& list) {
    const User* user = c.findUser(userId);
    kit::Value v = kit::Dictionary{};
    v["id"] = list.id;
    v["songlist_name"] = list.name;
    v["user_id"] = userId;
    v["nickname"] = user ? user->nickname : std::string();
    // Counts the list's ids as they stand, without looking them up in the catalogue.
    v["num"] = std::int64_t(videosOf(c, userId, list).size());
    v["is_share"] = list.isShare ? 1 : 0;
    v["timestamp"] = std::int64_t(list.timestamp);
    return v;
}

// The answer of a change: a numeric "num" always (1 when it was done) and the outcome.
kit::Value outcome(std::int64_t code, std::string message) {
    kit::Value error = kit::Dictionary{};
    error["code"] = code;
    error["msg"] = std::move(message);
    kit::Value reply = kit::Dictionary{};
    reply["num"] = code == 0 ? 1 : 0;
    reply["error"] = std::move(error);
    return reply;
}

// The user the request names. Only the id is checked for: the server takes it on trust.
std::optional<std::string> trustedUser(const ApiRequest& r) {
    auto id = r.param("user_id");
    // An empty id counts as missing; otherwise such requests would all share one owner under the
    // empty key.
    if (!id || id->empty()) return std::nullopt;
    kit::logInfo(kLogArea, r.type + ": trusted user_id " + *id + " without a credential");
    return id;
}

kit::Value moodTags(const Catalogue& c) {
    // A described table replaces the built-in one whole and is answered as it stands.
    auto it = c.extras.find("mood_tags");
    if (it != c.extras.end()) return it->second;
    kit::Array tags;
    for (std::size_t i = 0; i < kMoodNames.size(); ++i)
        tags.push_back(kit::Dictionary{{"id", std::int64_t(i + 1)}, {"name", kMoodNames[i]}});
    return tags;
}

// One page of `items`, or the -3 answer past the end.
kit::Value page(const ApiRequest& r, const kit::Array& items) {
    auto start = r.integerParam("start");
    auto num = r.integerParam("num");
    if (!start || !num || *start < 0 || *num <= 0) return badParamsReply();
    auto total = std::int64_t(items.size());
    // With 45 items, a start of 45 ends here, while start 40 and num 20 give items 40 to 44. An
    // empty list ends here even for start 0. Past this check the slice holds at least one item.
    if (*start >= total) return noMoreDataReply();
    auto end = std::min(total, *start + *num);
    kit::Array slice(items.begin() + *start, items.begin() + end);
    // The total is the size of the whole list, not of this page.
    return okReply(kit::Value(std::move(slice)), total);
}

} // namespace

void installSongListApi(Server& server) {
    // Each handler copies the pointer, so the state lives as long as the last of them, and another
    // server gets a state of its own.
    auto state = std::make_shared<SonglistState>();

    server.handle("get_song_list", [state](const ApiRequest& r) {
        auto user = trustedUser(r);
        if (!user) return errorReply(-2, "请先登录");
        const Catalogue& c = r.server.catalogue();
        Owner& owner = ownerOf(*state, c, *user);
        kit::Array data;
        std::int64_t songs = 0;
        // Stored oldest first, answered newest first.
        for (auto it = owner.lists.rbegin(); it != owner.lists.rend(); ++it) {
            data.push_back(listJson(c, *user, *it));
            songs += data.back().find("num")->integerValue();
        }
        // The default list goes last: the app takes the reversed array's first entry for it.
        auto def = std::find_if(data.begin(), data.end(), [](const kit::Value& v) {
            return v.find("id")->stringWithObject() == kDefaultId;
        });
        // Moves the default list to the end and keeps the order of the rest: A, default, B becomes
        // A, B, default. This matters for described users, whose default list may stand anywhere;
        // one already last stays put.
        if (def != data.end()) std::rotate(def, def + 1, data.end());
        kit::Value reply = okReply(std::move(data));
        reply["songs_num"] = songs;
        return reply;
    });

    server.handle("create_songlist", [state](const ApiRequest& r) {
        auto user = trustedUser(r);
        auto name = r.param("songlist_name");
        if (!user || !name || name->empty()) return outcome(-1, "参数错误");
        Owner& owner = ownerOf(*state, r.server.catalogue(), *user);
        // The default list counts towards the limit too. A refusal here comes before an id is
        // taken, so it uses up no number.
        if (owner.lists.size() >= kMaxSonglists) return outcome(-4, "歌单数量已达上限");
        Songlist list;
        list.id = std::to_string(state->nextId++);
        list.name = *name;
        // Taken from the number of lists instead of the clock, so runs repeat: a user with three
        // lists gets day 33 after the base. The 30 keeps it later than the seeded lists, which end
        // at day 4.
        list.timestamp = kSeededTime + 86400.0 * double(owner.lists.size() + 30);
        // Empty but present. Left unset, the new list would be read as a seeded pick of MVs.
        list.flvids = std::vector<std::string>{};
        kit::Value reply = outcome(0, "创建成功");
        // The id has to be read before the list is moved away below.
        reply["data"] = kit::Dictionary{{"id", list.id}};
        owner.lists.push_back(std::move(list));
        return reply;
    });

    server.handle("update_songlist", [state](const ApiRequest& r) {
        auto user = trustedUser(r);
        auto name = r.param("songlist_name");
        auto share = r.integerParam("is_share");
        auto id = r.param("id");
        // Name, sharing flag and id are all required, so a mere rename has to repeat the flag.
        if (!user || !name || name->empty() || !share || !id) return outcome(-1, "参数错误");
        Songlist* list = findList(ownerOf(*state, r.server.catalogue(), *user), *id);
        if (!list) return outcome(-2, "歌单不存在");
        list->name = *name;
        list->isShare = *share != 0;
        return outcome(0, "修改成功");
    });

    server.handle("delete_song_list", [state](const ApiRequest& r) {
        auto user = trustedUser(r);
        auto id = r.param("songlist_id");
        if (!user || !id) return outcome(-1, "参数错误");
        // Refused before the lists are looked at, so the answer is the same for a user who has no
        // default list.
        if (*id == kDefaultId) return outcome(-1, "默认歌单不能删除");
        Owner& owner = ownerOf(*state, r.server.catalogue(), *user);
        auto it = std::find_if(owner.lists.begin(), owner.lists.end(),
                               [&](const Songlist& l) { return l.id == *id; });
        if (it == owner.lists.end()) return outcome(-2, "歌单不存在");
        owner.lists.erase(it);
        return outcome(0, "删除成功");
    });

    server.handle("add_song", [state](const ApiRequest& r) {
        auto user = trustedUser(r);
        auto id = r.param("songlist_id");
        auto flvid = r.param("flvid");
        if (!user || !id || !flvid) return outcome(-1, "参数错误");
        const Catalogue& c = r.server.catalogue();
        // The MV is checked before the list, so a request wrong in both gets -1, not -2.
        if (!c.findMV(*flvid)) return outcome(-1, "视频不存在");
        Songlist* list = findList(ownerOf(*state, c, *user), *id);
        if (!list) return outcome(-2, "歌单不存在");
        // From here on the list has its own copy, even when one of the next two checks refuses the
        // MV.
        auto& videos = mutableVideos(c, *user, *list);
        // Checked before the limit: an MV already in a full list gets -5, not -6.
        if (std::find(videos.begin(), videos.end(), *flvid) != videos.end()) return outcome(-5, "已在歌单中");
        if (videos.size() >= kMaxSonglistVideos) return outcome(-6, "歌单已满");
        // The newest MV goes to the front and so heads the first page.
        videos.insert(videos.begin(), *flvid);
        return outcome(0, "添加成功");
    });

    server.handle("delete_song", [state](const ApiRequest& r) {
        auto user = trustedUser(r);
        auto id = r.param("songlist_id");
        auto flvids = r.param("flvid");
        if (!user || !id || !flvids || flvids->empty()) return outcome(-1, "参数错误");
        const Catalogue& c = r.server.catalogue();
        Songlist* list = findList(ownerOf(*state, c, *user), *id);
        if (!list) return outcome(-2, "歌单不存在");
        auto& videos = mutableVideos(c, *user, *list);
        std::string_view rest = *flvids;
        // Takes one id per round: "12,34" removes 12, then 34. Without a comma the whole rest is
        // the id and the loop ends. Ids that aren't in the list are passed over, and the answer is
        // still a success.
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            const std::string one(rest.substr(0, comma));
            videos.erase(std::remove(videos.begin(), videos.end(), one), videos.end());
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        }
        return outcome(0, "删除成功");
    });

    server.handle("get_songlist_videos", [state](const ApiRequest& r) {
        // The list's owner, not the caller: anyone may page through a list they were shown.
        auto listId = r.param("songlist_id");
        auto userId = r.param("user_id");
        if (!listId || !userId) return badParamsReply();
        const Catalogue& c = r.server.catalogue();
        Songlist* list = findList(ownerOf(*state, c, *userId), *listId);
        // A list the owner doesn't have is answered with sample MVs instead of an error, so a test
        // can describe just "songlist_videos" and page through it.
        const std::vector<std::string> ids =
            list ? videosOf(c, *userId, *list) : sampleVideos(c, *userId, *listId);
        kit::Array items;
        // Ids unknown to the catalogue are dropped before paging, so start and total count only
        // MVs that can be sent.
        for (const std::string& id : ids)
            if (const MV* mv = c.findMV(id)) items.push_back(c.videoJson(*mv, r.server.baseUrl()));
        return page(r, items);
    });

    server.handle("get_video_song_list", [state](const ApiRequest& r) {
        auto user = trustedUser(r);
        auto flvid = r.param("flvid");
        if (!user || !flvid) return badParamsReply();
        const Catalogue& c = r.server.catalogue();
        kit::Array data;
        // Goes through the stored order, oldest first, unlike get_song_list. An MV in no list
        // gives an empty array as a success.
        for (const Songlist& list : ownerOf(*state, c, *user).lists) {
            const auto videos = videosOf(c, *user, list);
            if (std::find(videos.begin(), videos.end(), *flvid) != videos.end())
                data.push_back(kit::Dictionary{{"id", list.id}, {"songlist_name", list.name}});
        }
        return okReply(std::move(data));
    });

    server.handle("get_share_songlist", [state](const ApiRequest& r) {
        auto user = trustedUser(r);
        if (!user) return errorReply(-2, "请先登录");
        const Catalogue& c = r.server.catalogue();
        Owner& picker = ownerOf(*state, c, *user);
        if (picker.picks >= kDailyPicks) {
            kit::Value reply = outcome(-3, "今日次数已用完");
            reply["num"] = 0;
            return reply;
        }
        // Every shared, non-empty list of the other catalogue users, in a fixed order.
        std::vector<std::pair<std::string, const Songlist*>> shared;
        for (const User& u : c.users) {
            if (u.userid == *user) continue;
            // This may set up users no request has named yet. The collected pointers stay good
            // because no list is added to or erased from a stored owner before the reply is built.
            for (const Songlist& list : ownerOf(*state, c, u.userid).lists)
                if (list.isShare && !videosOf(c, u.userid, list).empty())
                    shared.emplace_back(u.userid, &list);
        }
        if (shared.empty()) return errorReply(-1, "没有可捡的歌单");
        // The turn advances only when there is something to pick. With three shared lists, turns
        // 0, 1, 2 and 3 give the first, second, third and first again.
        const auto& [owner, list] = shared[std::size_t(state->pickTurn++) % shared.size()];
        // Counted before it is answered, so the first pick reports 1. Attempts that found no list
        // cost nothing.
        ++picker.picks;
        kit::Value data = listJson(c, owner, *list);
        data["picksongtimes"] = picker.picks;
        return okReply(std::move(data), 1);
    });

    server.handle("get_mood_tags",
                  [](const ApiRequest& r) { return okReply(moodTags(r.server.catalogue())); });
}

} // namespace devserver
