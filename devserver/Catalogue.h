#pragma once
// The sample catalogue the devserver answers from: fictional MVs, singers, categories,
// charts and users, generated deterministically from a seed.
//
// To extend it, add fields or collections here and fill them in Catalogue::generate; draw
// new random values from their own Seeded stream (seeded from `seed` and a fixed tag) so the
// values that exist today stay the same.

#include "kit/base/Value.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

struct Category {
    std::string id;
    std::string name;
};

struct Artist {
    std::string id;
    std::string name;
    std::string areaId;
    std::string kind; // "男歌手", "女歌手" or "组合"
};

struct MV {
    std::string flvid; // the video id: numeric text
    std::string cid;   // the content id: numeric text
    std::string title;
    std::string singer;
    std::string artistId;
    std::string areaId;
    std::string styleId;
    std::string languageId;
    std::int64_t durationMs = 0;
    std::int64_t times = 0; // plays
    std::int64_t commentNum = 0;
    std::int64_t vgaFilesize = 0;
    std::int64_t rtipadFilesize = 0;
    std::string userId; // uploader
    std::string introduce;
    std::string tags;
    int year = 0;
};

struct Chart {
    std::string id;
    std::string name;
    std::vector<std::string> flvids; // ranked, first is number one
};

struct User {
    std::string userid;
    std::string username; // the login name (an e-mail address)
    std::string password;
    std::string nickname;
    std::string userHex; // the session credential
};

struct CatalogueOptions {
    int mvCount = 300;
    int artistCount = 60;
    int userCount = 5;
};

enum class PictureSize { Small, Middle, Big };

class Catalogue {
public:
    static Catalogue generate(std::uint64_t seed, CatalogueOptions options = {});

    std::uint64_t seed = 0;
    std::vector<Category> areas;
    std::vector<Category> styles;
    std::vector<Category> languages;
    std::vector<Artist> artists;
    std::vector<MV> mvs;
    std::vector<Chart> charts; // "all" first, then one per area
    std::vector<User> users;
    // The remote switches answered to "get_switchs".
    kit::Dictionary switches;
    // Free room for sample data of later features (song lists, keywords, ...), by name.
    kit::Dictionary extras;
    // Titles drawn on pictures that are neither MVs, artists nor users (the wall's icons).
    std::map<std::string, std::string, std::less<>> pictureTitles;
    // extras[table][key], or nullptr where either is missing.
    [[nodiscard]] const kit::Value* extra(std::string_view table, std::string_view key) const;

    [[nodiscard]] const MV* findMV(std::string_view flvid) const;
    [[nodiscard]] MV* findMV(std::string_view flvid);
    [[nodiscard]] const Artist* findArtist(std::string_view id) const;
    [[nodiscard]] const User* findUser(std::string_view userid) const;
    [[nodiscard]] const User* findUserByName(std::string_view username) const;
    [[nodiscard]] const Chart* findChart(std::string_view id) const;
    [[nodiscard]] static const Category* findCategory(const std::vector<Category>& list, std::string_view id);

    // The server dictionary of an MV with the keys the app's Video reads; picture and page
    // URLs point at `baseUrl` ("http://127.0.0.1:PORT").
    [[nodiscard]] kit::Value videoJson(const MV& mv, std::string_view baseUrl) const;
    [[nodiscard]] kit::Value videosJson(const std::vector<const MV*>& list, std::string_view baseUrl) const;
    // The user record as the site answers a login ("userid", "nickname", "ufaceurl", "user_hex").
    [[nodiscard]] kit::Value userJson(const User& user, std::string_view baseUrl) const;

    // "/pic/<id>.png", "/pic/<id>_m.png", "/pic/<id>_b.png".
    [[nodiscard]] static std::string picturePath(std::string_view id, PictureSize size = PictureSize::Small);
    // "/media/<flvid>_<quality>.mp4"
    [[nodiscard]] static std::string mediaPath(std::string_view flvid, std::string_view quality);
    // The text a drawn picture shows: an MV's title, an artist's or user's name, a title from
    // pictureTitles, else the id.
    [[nodiscard]] std::string pictureTitle(std::string_view id) const;
};

} // namespace devserver
