/*
 * Reports video views to a statistics server and keeps failed reports in a SQLite table until they
 * get through. Live and stored reports share one path: send() builds the URL and an info
 * dictionary, and protocolFinish() or protocolError() reads that dictionary's keys from the
 * answer. The row id tells the two kinds apart: a failed live report is inserted, while a stored
 * one that succeeds is deleted and starts the next. sharedInstance() has to be the way in, because
 * it runs start(), which sets up the objects the other methods dereference.
 */
#include "src/services/VVTools.h"

#include "src/protocol/Tools.h"
#include "src/services/DatabaseOperation.h"

#include "kit/base/Config.h"
#include "kit/base/Log.h"
#include "kit/base/Shared.h"
#include "kit/base/Text.h"
#include "kit/base/Url.h"
#include "kit/runtime/RunLoop.h"

#include <cstdio>

namespace qelu {

namespace {

constexpr const char* kArea = "VVTools";
// In SQLite, * does not bring in an implicit rowid, so it is named here; the row is later deleted
// by it. Ascending order puts the newest row at the back.
constexpr const char* kSelectNewestLast = "select rowid,* from offlinevv order by rowid";
constexpr const char* kInsert = "insert into offlinevv(flvid,cid,textid,date) values(?,?,?,?)";
constexpr const char* kDelete = "delete from offlinevv where rowid = ?";

kit::sqlite::Param param(const std::optional<std::string>& value) {
    return value ? kit::sqlite::Param(*value) : kit::sqlite::Param(nullptr);
}

std::optional<std::string> column(const DatabaseOperation::Row& row, const char* name) {
    auto it = row.find(name);
    return it == row.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::optional<std::string> textAt(const kit::Dictionary& d, const char* key) {
    const kit::Value* v = kit::find(d, key);
    return v ? v->stringWithObject() : std::nullopt;
}

} // namespace

VVTools::VVTools() = default;

VVTools::~VVTools() {
    if (protocolTools_) protocolTools_->cancelAllProtocolRequest();
}

std::shared_ptr<VVTools> VVTools::sharedInstance() {
    auto tools = kit::shared<VVTools>();
    // This can't move into the constructor: start() calls weak_from_this(), which gives an empty
    // pointer until a shared_ptr owns the object.
    if (!tools->started_) tools->start();
    return tools;
}

void VVTools::start() {
    started_ = true;
    protocolTools_ = ProtocolTools::sharedProtocolTools();
    protocolTools_->setDelegate(weak_from_this());
    db_ = std::make_unique<DatabaseOperation>(kDatabaseName);
}

// ---- The report

std::string VVTools::pageUrl(const std::string& flvid, const std::string& textid) {
    // A remainder of the signed value: a negative id gives a smaller number, as the site has it.
    const std::int64_t n = kit::text::integerValue(flvid) % 88 + 11;
    // For flvid "200" the remainder is 24 and n is 35, so the path starts with "/u35/v_". Ids from
    // 0 up give 11 to 98; negative ones can go down to -76.
    return kit::Config::current().host("site") + "/u" + std::to_string(n) + "/v_" +
           kit::url::encodePathSegment(textid) + ".html";
}

std::string VVTools::getVVClientInfo() {
    const std::pair<const char*, std::string> fields[] = {
        {"model", Tools::getDeviceModel()},
        {"os", Tools::getDeviceOS()},
        {"screen", Tools::getScreenSize()},
        {"from", Tools::getFrom()},
        {"version", Tools::appVersion()},
        {"uniqid", Tools::IDFA().value_or("(null)")},
        {"product", Tools::getProduct()},
        {"mac", Tools::macaddress().value_or("(null)")},
        {"net_type", Tools::getNetType()},
        {"os_info", Tools::getOSInfo()},
        {"op", Tools::getOP()},
    };
    std::string out;
    for (const auto& [key, value] : fields) {
        if (!out.empty()) out += '&';
        out += "client_info:";
        out += key;
        out += '=';
        out += Tools::urlEncode(value);
    }
    return out;
}

// The page address is encoded as a whole to be one query value, so textid is encoded twice: by
// pageUrl() as a path segment and again here.
std::string VVTools::getVVUrlWithVid(const std::string& flvid, const std::string& cid,
                                     const std::string& textid) {
    // The content id comes from the server: encoded, it stays one query value whatever it holds.
    return kit::Config::current().host("stat") +
           "/stat.gif?statid=ipad_app&site_ind_user=&all_ind_user=&isunion=&unionid=&siteid=&alexa=&cp="
           "&channelid=&cid=" +
           Tools::urlEncode(cid) + "&pid=&r=&l=" + Tools::urlEncode(pageUrl(flvid, textid)) + "&" +
           getVVClientInfo();
}

void VVTools::reportVV(const std::optional<std::string>& flvid, const std::optional<std::string>& cid,
                       const std::optional<std::string>& textid, const std::string& date) {
    send(flvid, cid, textid, date, std::nullopt);
}

void VVTools::send(const std::optional<std::string>& flvid, const std::optional<std::string>& cid,
                   const std::optional<std::string>& textid, const std::optional<std::string>& date,
                   std::optional<std::int64_t> rowid) {
    // The ids travel here as well as in the URL because protocolError() reads them back from the
    // answer to store a failed live report.
    kit::Dictionary info =
        kit::Params{
            {"protocol", kit::Value(kProtocol)},
            {"date", date ? std::optional<kit::Value>(*date) : std::nullopt},
            {"flvid", flvid ? std::optional<kit::Value>(*flvid) : std::nullopt},
            {"cid", cid ? std::optional<kit::Value>(*cid) : std::nullopt},
            {"textid", textid ? std::optional<kit::Value>(*textid) : std::nullopt},
        }
            .dictionary();
    if (rowid) info[kRowKey] = *rowid;
    const std::string url = getVVUrlWithVid(flvid.value_or(""), cid.value_or(""), textid.value_or(""));
    // Without a network the answer arrives before this returns; `this` is not touched after it.
    protocolTools_->requestWithProtocol(url, info);
}

// ---- The retry store

void VVTools::addVVWithCid(const std::optional<std::string>& cid, const std::optional<std::string>& textid,
                           const std::optional<std::string>& flvid) {
    char date[64];
    std::snprintf(date, sizeof date, "%f", kit::RunLoop::main().now());
    // The values follow the column order of kInsert, not the order of this method's parameters.
    // The date is the time of storing; protocolError() does not hand over the one from the report.
    if (!db_->InsertTable(kInsert, {param(flvid), param(cid), param(textid), kit::sqlite::Param(date)}))
        kit::logWarning(kArea, "a failed view report could not be kept");
}

void VVTools::removeVVWithFlvid(std::int64_t rowid) {
    if (!db_->UpdataTable(kDelete, {kit::sqlite::Param(static_cast<long long>(rowid))}))
        kit::logWarning(kArea, "a resent view report could not be deleted");
}

void VVTools::reportOfflineVV() {
    if (storedInFlight_ || !Tools::isNetworkAvailable()) return;
    // The table is read anew for each link of the chain. With rows 3, 5 and 9 stored, 9 goes out
    // first, then 5, then 3.
    auto rows = db_->querryTable(kSelectNewestLast);
    if (!rows) return;
    const DatabaseOperation::Row& newest = rows->back();
    auto rowid = column(newest, "rowid");
    // Without a row id the answer would pass for that of a live report, and a failure would insert
    // the same view again.
    if (!rowid) return;
    // Set before send(), whose answer can arrive before it returns: set afterwards, it would undo
    // the reset in protocolError() and block later resends.
    storedInFlight_ = true;
    send(column(newest, "flvid"), column(newest, "cid"), column(newest, "textid"), column(newest, "date"),
         kit::text::integerValue(*rowid));
}

// ---- Answers

void VVTools::protocolFinish(const kit::Dictionary& result) {
    if (kit::stringAt(result, "protocol") != kProtocol) return;
    const kit::Value* rowid = kit::find(result, kRowKey);
    if (!rowid) return; // a live report: done
    // Both steps come before the next send: reportOfflineVV() returns at once while the flag is
    // set, and it would pick this row again if it were still stored.
    storedInFlight_ = false;
    removeVVWithFlvid(rowid->integerValue());
    reportOfflineVV();
}

void VVTools::protocolError(const kit::Dictionary& error) {
    if (kit::stringAt(error, "protocol") != kProtocol) return;
    if (kit::find(error, kRowKey)) {
        // The row stays for the next becoming-active.
        storedInFlight_ = false;
        return;
    }
    addVVWithCid(textAt(error, "cid"), textAt(error, "textid"), textAt(error, "flvid"));
}

} // namespace qelu
