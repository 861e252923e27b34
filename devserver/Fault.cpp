/*
 * Turns JSON descriptions into faults and hands them out to requests. Setters and clear calls edit
 * two tables, by path and by type, under the one mutex that take also holds while it picks a fault
 * and updates its counters. A fault therefore carries its own remaining skips and uses, and leaves
 * its table once the uses run out.
 */
#include "devserver/Fault.h"

namespace devserver {

namespace {

struct KindName {
    Fault::Kind kind;
    const char* name;
};
// Read in both directions, by name() and by fromValue. A kind without a row here would be named
// "unknown" and couldn't be made from JSON.
constexpr KindName kKinds[] = {
    {Fault::Kind::HtmlPage, "html"},
    {Fault::Kind::NotJson, "not_json"},
    {Fault::Kind::MissingNum, "missing_num"},
    {Fault::Kind::Status, "status"},
    {Fault::Kind::Delay, "delay"},
    {Fault::Kind::Reset, "reset"},
    {Fault::Kind::SlowBody, "slow_body"},
    {Fault::Kind::HoldBody, "hold_body"},
};

} // namespace

std::string Fault::name() const {
    for (const auto& k : kKinds)
        if (k.kind == kind) return k.name;
    return "unknown";
}

std::optional<Fault> Fault::fromValue(const kit::Value& v) {
    const kit::Value* kind = v.find("kind");
    if (!kind || !kind->isString()) return std::nullopt;
    std::optional<Fault> fault;
    for (const auto& k : kKinds)
        if (*kind->string() == k.name) fault = Fault{k.kind};
    if (!fault) return std::nullopt;
    if (const kit::Value* s = v.find("status")) fault->status = s->intValue();
    if (const kit::Value* s = v.find("seconds")) fault->seconds = s->doubleValue();
    if (const kit::Value* c = v.find("chunk"); c && c->integerValue() > 0)
        fault->chunk = std::size_t(c->integerValue());
    if (const kit::Value* b = v.find("body"); b && b->isString()) fault->body = *b->string();
    if (const kit::Value* t = v.find("times"); t && t->integerValue() > 0) fault->times = t->intValue();
    // Zero is a valid cut, meaning no body byte goes out, so it must stay distinct from an unset
    // cutAt.
    if (const kit::Value* c = v.find("cut_at"); c && c->isInt() && c->integerValue() >= 0)
        fault->cutAt = std::uint64_t(c->integerValue());
    if (const kit::Value* a = v.find("after"); a && a->integerValue() > 0) fault->skip = a->intValue();
    if (const kit::Value* h = v.find("hold_at"); h && h->isArray()) {
        for (const kit::Value& at : *h->array())
            if (at.isInt() && at.integerValue() >= 0)
                fault->holdAt.push_back(std::uint64_t(at.integerValue()));
        std::sort(fault->holdAt.begin(), fault->holdAt.end());
    }
    if (fault->kind == Kind::HtmlPage && fault->status <= 0) fault->status = 502;
    // Unlike an HTML page, which falls back to 502, this kind has no default status, so the whole
    // description is refused.
    if (fault->kind == Kind::Status && fault->status <= 0) return std::nullopt;
    if (fault->seconds < 0) fault->seconds = 0;
    return fault;
}

void FaultScript::setForPath(std::string path, Fault fault) {
    std::lock_guard lock(mutex_);
    // Replaces the entry whole, counters included, so setting a fault again restarts its skips and
    // uses.
    byPath_.insert_or_assign(std::move(path), fault);
}

void FaultScript::setForType(std::string type, Fault fault) {
    std::lock_guard lock(mutex_);
    byType_.insert_or_assign(std::move(type), fault);
}

void FaultScript::clearPath(std::string_view path) {
    std::lock_guard lock(mutex_);
    if (auto it = byPath_.find(path); it != byPath_.end()) byPath_.erase(it);
}

void FaultScript::clearType(std::string_view type) {
    std::lock_guard lock(mutex_);
    if (auto it = byType_.find(type); it != byType_.end()) byType_.erase(it);
}

void FaultScript::clear() {
    std::lock_guard lock(mutex_);
    byPath_.clear();
    byType_.clear();
}

// Needs mutex_ held by the caller, since it changes counters and may erase the entry.
std::optional<Fault> FaultScript::takeFrom(std::map<std::string, Fault, std::less<>>& table,
                                           std::string_view key) {
    auto it = table.find(key);
    if (it == table.end()) return std::nullopt;
    if (it->second.skip > 0) {
        --it->second.skip;
        return std::nullopt;
    }
    // Copied before the erase below destroys the entry. With skip 1 and times 2, the first request
    // passes, the second and third are shaped, and the fourth finds nothing. Times of zero or less
    // isn't counted down.
    Fault fault = it->second;
    if (it->second.times > 0 && --it->second.times == 0) table.erase(it);
    return fault;
}

std::optional<Fault> FaultScript::take(std::string_view path, std::string_view type) {
    std::lock_guard lock(mutex_);
    if (!type.empty())
        if (auto f = takeFrom(byType_, type)) return f;
    return takeFrom(byPath_, path);
}

} // namespace devserver
