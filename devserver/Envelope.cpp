/*
 * Decodes and checks signed request envelopes, and builds them for callers that need a signed
 * target. openEnvelope decodes both dictionaries and recomputes the signature over params;
 * signedTarget goes the other way, signing params and encoding them into a query. Both rely on
 * signatureFor, so checking and signing can't drift apart.
 */
#include "devserver/Envelope.h"

#include "kit/base/Crypto.h"
#include "kit/base/Json.h"
#include "kit/base/Url.h"

namespace devserver {

namespace {

std::optional<kit::Dictionary> decodeDictionary(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    // Parsed as it stands first: decoding straight away would alter a percent sequence that
    // belongs inside a JSON string.
    std::optional<kit::Value> v = kit::json::parse(*text);
    if (!v) {
        if (auto again = kit::url::decode(*text)) v = kit::json::parse(*again);
    }
    if (!v || !v->isDictionary()) return std::nullopt;
    return *v->dictionary();
}

} // namespace

std::string signatureFor(const kit::Dictionary& params, std::string_view signingText) {
    // std::map keeps keys in byte order, which for UTF-8 is code-point order: the client's sort.
    std::string text;
    for (const auto& [key, value] : params) {
        if (key == "signature" || value.isNull()) continue;
        // Only values enter the text, not keys: {"num": 20, "start": 0, "type": "x"} gives "200x"
        // before the signing text.
        if (auto s = value.stringWithObject()) text += *s;
    }
    text += signingText;
    return kit::md5Hex(text);
}

Envelope openEnvelope(const std::optional<std::string>& clientInfo, const std::optional<std::string>& json,
                      std::string_view signingText) {
    Envelope e;
    e.params = decodeDictionary(json);
    e.clientInfo = decodeDictionary(clientInfo);
    if (e.params) {
        const kit::Value* sent = kit::find(*e.params, "signature");
        e.signatureValid =
            sent && sent->isString() && *sent->string() == signatureFor(*e.params, signingText);
    }
    return e;
}

std::string signedTarget(std::string_view path, const kit::Dictionary& params,
                         const kit::Dictionary& clientInfo, std::string_view signingText) {
    kit::Dictionary signedParams = params;
    // Replaces a "signature" already in params, which signatureFor skipped anyway.
    signedParams["signature"] = signatureFor(params, signingText);
    return std::string(path) +
           "?client_info=" + kit::url::encodeComponent(kit::json::write(kit::Value(clientInfo))) +
           "&json=" + kit::url::encodeComponent(kit::json::write(kit::Value(signedParams)));
}

} // namespace devserver
