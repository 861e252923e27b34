/*
 * Builds the feedback form, keeps its text and contact within their limits, offers mail domains
 * and sends the signed form. fromInterface gives a view with its outlets filled; initUI must run
 * next, since it sets the delegates, the button actions, the domains and the first category. From
 * then on the text delegates drive the counter, the scrolling and the warning, while frontText_
 * and arrayShow_ carry what the contact holds to the rows of the list. pushText checks and sends
 * the form and disables the submit button, and protocolFinish or protocolError enables it again.
 */
#include "src/settings/SuggestView.h"

#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"

#include "kit/base/Config.h"
#include "kit/base/Json.h"
#include "kit/base/Text.h"
#include "kit/runtime/RunLoop.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"
#include "kit/ui/Layer.h"

#include <cmath>

namespace qelu {

using namespace kit::ui;
using kit::Value;

namespace {

// The interface, in the panel's (and its scroll view's) coordinates. Editing scrolls the form
// up by the top of the text area's visible rectangle (kTextVisibleRect), so the text area starts
// exactly there: its first line, where the typing goes, stays in view.
const Rect kTitleFrame{36, 22, 200, 25};
constexpr double kCategoryTop = 84, kCategoryLeft = 36, kCategoryStep = 140;
const Size kCategorySize{130, 44};
const Rect kCounterFrame{36, 152, 840, 22};
const Rect kTextFrame{36, 180, 840, 190};
const Rect kContactCaptionFrame{36, 410, 100, 40};
const Rect kContactFrame{140, 410, 400, 40};
const Rect kSubmitFrame{600, 406, 200, 48};
constexpr double kEmailRowHeight = 36;
// Room for five rows, 5 * 36 = 180 high, as many as defaultMailDomains has entries. The list
// starts 2 below the contact field, which ends at 410 + 40 = 450.
const Rect kEmailListFrame{140, 452, 400, 5 * kEmailRowHeight};
const Rect kHeaderStripFrame{0, 0, 912, 56};
const Rect kFooterStripFrame{0, 500, 912, 92};
const Size kContentSize{912, 592};
// The extra height is what lets the form scroll during editing: 1000 - 592 = 408 is the furthest
// offset, enough for the tops 180 and 250 of the two visible rectangles.
const Size kEditingContentSize{912, 1000};
const Rect kTextVisibleRect{0, 180, 912, 592};
const Rect kContactVisibleRect{0, 250, 912, 592};
constexpr double kWarningShift = 20;
// Counted from the bottom of the text area: 180 + 190 + 35 puts the warning at 405, and with its
// height of 20 it ends at 425, just above the submit button, which moves from 406 to 426.
constexpr double kWarningGap = 35;
constexpr double kMoveSeconds = 0.3;

const Color kTitleColor = Color::rgb255(232, 155, 40);
const Color kTextColor = Color::rgb255(243, 223, 204);
const Color kNoteColor = Color::rgb255(196, 182, 169);
const Color kFieldColor = Color::rgb255(60, 45, 38);
const Color kEmailColor = Color::rgb255(206, 172, 139);
const Color kWarningColor = Color::rgb255(200, 20, 20);

struct Category {
    const char* picture; // "proposal_<picture>_normal" / "_selected"
    const char* text;
};
// By tag, 1 to 6.
constexpr Category kCategories[] = {
    {"text1", "我有想法："}, {"text2", "操作卡顿："}, {"text6", "资源缺失："},
    {"text5", "强制关闭："}, {"text4", "功能异常："}, {"text3", "无法播放："},
};

// Tag 3 gives index 2, so the third category when chosen is "proposal_text6_selected": the picture
// numbers do not follow the tags. A tag outside 1 to 6 would read outside the table, so callers
// must keep to that range.
std::string picture(int tag, bool chosen) {
    return std::string("proposal_") + kCategories[tag - 1].picture + (chosen ? "_selected" : "_normal");
}

// The limits and the ranges of the text delegates count UTF-16 units, while size() counts bytes:
// "我有想法：" is 5 units but 15 bytes in UTF-8.
std::size_t units(std::string_view s) {
    return kit::text::utf16Length(s);
}

} // namespace

const std::vector<std::string>& SuggestView::defaultMailDomains() {
    static const std::vector<std::string> domains{"qq.com", "163.com", "126.com", "sina.com", "gmail.com"};
    return domains;
}

// Fills the view's private outlets, which is why SuggestView names it a friend. Subviews added
// later lie over earlier ones, so the order of the addSubview calls decides what is drawn on top
// and what a touch hits.
struct SuggestViewOutlets {
    static InterfaceObjects build(const std::shared_ptr<Responder>& /*owner*/) {
        auto view = std::make_shared<SuggestView>(SuggestView::kFrame);
        view->setBackgroundColor(Color::pattern(Image::named("more_bg")));
        auto scroll = std::make_shared<ScrollView>(SuggestView::kFrame);
        scroll->setContentSize(kContentSize);
        scroll->showsVerticalScrollIndicator = false;
        view->scrollV_ = scroll;
        view->addSubview(scroll);

        // Behind the whole form, however far it scrolls: a tap on an empty spot closes the
        // keyboard and the list.
        view->backIV_ = std::make_shared<ImageView>(Rect{{0, 0}, kEditingContentSize});
        view->backIV_->setUserInteractionEnabled(true);
        view->backIV_->setTag(SuggestView::kFixedTag);
        scroll->addSubview(view->backIV_);

        // The two clear strips above and below the form close the keyboard and the list.
        view->backBtn1_ = Button::buttonWithType(ButtonType::Custom);
        view->backBtn1_->setFrame(kHeaderStripFrame);
        view->backBtn2_ = Button::buttonWithType(ButtonType::Custom);
        view->backBtn2_->setFrame(kFooterStripFrame);
        scroll->addSubview(view->backBtn1_);
        scroll->addSubview(view->backBtn2_);

        auto title = std::make_shared<Label>(kTitleFrame);
        title->setText("意见反馈");
        title->setTextColor(kTitleColor);
        title->setBackgroundColor(Color::clear());
        view->titleL_ = title;
        scroll->addSubview(title);

        for (int tag = 1; tag <= 6; ++tag) {
            auto b = Button::buttonWithType(ButtonType::Custom);
            b->setFrame({kCategoryLeft + (tag - 1) * kCategoryStep, kCategoryTop, kCategorySize.width,
                         kCategorySize.height});
            b->setTag(tag);
            b->setImage(Image::named(picture(tag, false)));
            view->suggestBtns_[std::size_t(tag - 1)] = b;
            scroll->addSubview(b);
        }

        view->numL_ = std::make_shared<Label>(kCounterFrame);
        view->numL_->setFont(Tools::fontWithHeitiMediumSize(15));
        view->numL_->setTextColor(kNoteColor);
        view->numL_->setBackgroundColor(Color::clear());
        scroll->addSubview(view->numL_);

        view->suggestTV_ = std::make_shared<TextView>(kTextFrame);
        // The warning finds its place through this tag: insertWarningView and moveDownViews look
        // the text area up by it.
        view->suggestTV_->setTag(SuggestView::kWarningTag);
        view->suggestTV_->setFont(Tools::fontWithHeitiMediumSize(17));
        view->suggestTV_->textColor = kTextColor;
        view->suggestTV_->setBackgroundColor(kFieldColor);
        view->suggestTV_->layer().setCornerRadius(6);
        scroll->addSubview(view->suggestTV_);

        auto caption = std::make_shared<Label>(kContactCaptionFrame);
        caption->setText("联系方式");
        caption->setFont(Tools::fontWithHeitiMediumSize(18));
        caption->setTextColor(kTextColor);
        caption->setBackgroundColor(Color::clear());
        scroll->addSubview(caption);

        view->connectTF_ = std::make_shared<TextField>(kContactFrame);
        view->connectTF_->setPlaceholder("您的邮箱（选填）");
        view->connectTF_->setFont(Tools::fontWithHeitiMediumSize(18));
        view->connectTF_->textColor = kTextColor;
        view->connectTF_->placeholderColor = kNoteColor;
        view->connectTF_->setBackgroundColor(kFieldColor);
        view->connectTF_->layer().setCornerRadius(6);
        view->connectTF_->setLeftView(std::make_shared<View>(Rect{0, 0, 10, 40}));
        scroll->addSubview(view->connectTF_);

        view->submitBtn_ = Button::buttonWithType(ButtonType::Custom);
        view->submitBtn_->setFrame(kSubmitFrame);
        view->submitBtn_->setImage(Image::named("proposal_btn_submit_normal"), ControlStateNormal);
        view->submitBtn_->setImage(Image::named("proposal_btn_submit_pressed"), ControlStateHighlighted);
        scroll->addSubview(view->submitBtn_);

        // The completion list lies over what is under the contact field.
        view->tableIV_ = std::make_shared<ImageView>(kEmailListFrame);
        view->tableIV_->setImage(Image::named("proposal_email_bg"));
        view->tableIV_->setHidden(true);
        view->tableV_ = std::make_shared<TableView>(kEmailListFrame);
        view->tableV_->rowHeight = kEmailRowHeight;
        view->tableV_->setBackgroundColor(Color::clear());
        view->tableV_->setHidden(true);
        scroll->addSubview(view->tableIV_);
        scroll->addSubview(view->tableV_);
        return {{view}};
    }
};

namespace {
const InterfaceRegistration kRegistration("SuggestView", &SuggestViewOutlets::build);
}

SuggestView::SuggestView(const Rect& frame) : View(frame) {}

SuggestView::~SuggestView() {
    // A late answer reaches nobody.
    if (protocolTools_) protocolTools_->setDelegate({});
}

std::shared_ptr<SuggestView> SuggestView::fromInterface(const std::shared_ptr<Responder>& owner) {
    auto view = std::dynamic_pointer_cast<SuggestView>(InterfaceBuilder::loadFirst("SuggestView", owner));
    if (!view) view = std::dynamic_pointer_cast<SuggestView>(SuggestViewOutlets::build(owner).first());
    return view;
}

// Works only once a shared_ptr owns the view, so not from the constructor; the wiring that needs
// it is therefore in initUI.
std::shared_ptr<SuggestView> SuggestView::self() {
    return std::static_pointer_cast<SuggestView>(sharedFromThis());
}

// ---- Set-up

void SuggestView::initUI() {
    auto me = self();
    protocolTools_ = std::make_shared<ProtocolTools>();
    protocolTools_->setDelegate(std::weak_ptr<ProtocolToolsDelegate>(me));
    tableV_->setDataSource(std::weak_ptr<TableViewDataSource>(me));
    tableV_->setTableDelegate(std::weak_ptr<TableViewDelegate>(me));
    suggestTV_->setTextDelegate(std::weak_ptr<TextViewDelegate>(me));
    connectTF_->setDelegate(std::weak_ptr<TextFieldDelegate>(me));
    addEmailData();
    isShowWarning_ = false;

    // The buttons belong to the view and keep these handlers, so a strong pointer in them would
    // make a cycle and the view would not be freed.
    std::weak_ptr<SuggestView> weak = me;
    submitBtn_->addTarget(
        weak, "pushText",
        [weak](Control&, const Touch*) {
            if (auto v = weak.lock()) v->pushText();
        },
        ControlEventTouchUpInside);
    for (auto& b : suggestBtns_)
        b->addTarget(
            weak, "clickSuggestBtn:",
            [weak](Control& sender, const Touch*) {
                if (auto v = weak.lock()) v->clickSuggestBtn(static_cast<Button&>(sender));
            },
            ControlEventTouchUpInside);
    for (auto& b : {backBtn1_, backBtn2_})
        b->addTarget(
            weak, "didTapBackIV",
            [weak](Control&, const Touch*) {
                if (auto v = weak.lock()) v->didTapBackIV();
            },
            ControlEventTouchUpInside);
    if (!backTap_) {
        backTap_ = std::make_shared<TapGestureRecognizer>();
        backTap_->addTarget(weak, "didTapBackIV", [weak](GestureRecognizer&) {
            if (auto v = weak.lock()) v->didTapBackIV();
        });
        backTap_->setDelegate(std::weak_ptr<GestureRecognizerDelegate>(me));
        backIV_->addGestureRecognizer(backTap_);
    }

    // Sets the starting text as well as the picture: an untouched form holds "我有想法：" and the
    // counter ends in 5/300.
    chooseCategory(1);
    if (!suggestInvalidLabel_) {
        suggestInvalidLabel_ = std::make_shared<Label>(Rect{});
        suggestInvalidLabel_->setTextColor(kWarningColor);
        suggestInvalidLabel_->setFont(Font::systemFont(11));
        suggestInvalidLabel_->setBackgroundColor(Color::clear());
        // With -1, neither a search for kWarningTag nor removeWarningLabel(kWarningTag) takes this
        // label for its target while no warning is shown.
        suggestInvalidLabel_->setTag(-1);
    }
    titleL_->setFont(Tools::fontWithHeitiMediumSize(23));
    tableV_->separatorStyle = TableViewSeparatorStyle::None;
}

// Entries that are not texts, or are empty, are passed over, and the defaults step in when none is
// left. arrayShow_ starts as the full list; selectEmail later narrows it and leaves array_ alone.
void SuggestView::addEmailData() {
    array_.clear();
    if (const Value* list = kit::Config::current().at("mail_domains"); list && list->isArray())
        for (const Value& v : *list->array())
            if (auto s = v.string(); s && !s->empty()) array_.push_back(*s);
    if (array_.empty()) array_ = defaultMailDomains();
    arrayShow_ = array_;
}

// ---- Categories

void SuggestView::updateUI() {
    for (int tag = 1; tag <= 6; ++tag)
        suggestBtns_[std::size_t(tag - 1)]->setImage(Image::named(picture(tag, false)));
}

// All buttons go back to the normal picture first, which saves remembering the one chosen before.
// The text is then replaced whole by the category's opening words, so anything typed before is
// gone, and the counter is brought in line with it.
void SuggestView::chooseCategory(int tag) {
    updateUI();
    suggestBtns_[std::size_t(tag - 1)]->setImage(Image::named(picture(tag, true)));
    suggestTV_->setText(kCategories[tag - 1].text);
    setCounter(units(suggestTV_->text()));
}

void SuggestView::clickSuggestBtn(const Button& sender) {
    const int tag = sender.tag();
    if (tag < 1 || tag > 6) return;
    chooseCategory(tag);
    // The category has just put words in the text area, so a warning about an empty text no longer
    // holds.
    if (isShowWarning_) removeWarningLabel(kWarningTag);
}

void SuggestView::setCounter(std::size_t length) {
    numL_->setText(kit::text::format(kCounterFormat, int(length)));
}

// ---- The feedback text

bool SuggestView::textViewShouldChangeText(TextView& view, TextRange range, const std::string& replacement) {
    // Example with 295 units in the text: pasting 10 at the end would give 305, over 300, so the
    // first 5 are appended here and the method returns false to keep the kit from inserting the
    // paste as well. The counter is first set to 305 and then, from the real text, to 300.
    const std::size_t current = units(view.text());
    const std::size_t added = units(replacement);
    // Capped so that the unsigned subtraction below cannot go under zero.
    const std::size_t removed = std::min(range.length, current);
    setCounter(current - removed + added);
    // The replaced range is not subtracted here: replacing a selection in a full text is refused.
    if (current + added <= kMaxText) return true;
    if (current < kMaxText) {
        // What fits goes at the end, never cutting a character in two.
        view.setText(view.text() + std::string(kit::text::prefixUtf16(replacement, kMaxText - current)));
    }
    // The count above assumed the whole change; this one takes what the text really holds.
    setCounter(units(view.text()));
    return false;
}

void SuggestView::textViewDidBeginEditing(TextView&) {
    scrollV_->setContentSize(kEditingContentSize);
    scrollV_->scrollRectToVisible(kTextVisibleRect, false);
    if (isShowWarning_) removeWarningLabel(kWarningTag);
}

void SuggestView::restoreContentSize() {
    scrollV_->setContentSize(kContentSize);
    // The form scrolled up for the keyboard comes back down with it, or its top would stay
    // out of reach.
    const Point max = scrollV_->maximumContentOffset();
    const Point now = scrollV_->contentOffset();
    // With the content 592 high in a frame of 592, max.y is 0, so an offset of 180 left from
    // editing becomes 0.
    scrollV_->setContentOffset({std::min(now.x, max.x), std::min(now.y, max.y)}, false);
}

void SuggestView::textViewDidEndEditing(TextView& view) {
    // Comes before the warning, because insertWarningView adds its 20 to the content height and
    // this call would set it back to 592.
    restoreContentSize();
    if (view.text().empty() && !isShowWarning_) insertWarningView(kWarningTag, "您输入的字符不能为空！");
}

// ---- The warning under the text

void SuggestView::moveDownViews(double offset) {
    auto anchor = scrollV_->viewWithTag(kWarningTag);
    if (!anchor || anchor == suggestInvalidLabel_) return;
    // What stands lower than the text area's top of 180 moves: with an offset of 20 the contact
    // row goes from 410 to 430 and the submit button from 406 to 426, and the list and the lower
    // strip go along. The counter at 152 stays. A negative offset brings them back.
    const double top = anchor->frame().y();
    std::vector<std::shared_ptr<View>> moving;
    for (const auto& sub : scrollV_->subviews())
        if (sub != suggestInvalidLabel_ && sub->tag() != kFixedTag && sub->frame().y() > top)
            moving.push_back(sub);
    // The block captures moving and offset by reference, so it has to run before this method
    // returns.
    ViewAnimation::animate(kMoveSeconds, [&] {
        for (auto& v : moving) {
            Rect f = v->frame();
            f.origin.y += offset;
            v->setFrame(f);
        }
    });
}

void SuggestView::insertWarningView(int tag, const std::string& text) {
    auto anchor = scrollV_->viewWithTag(tag);
    if (!anchor || isShowWarning_) return;
    moveDownViews(kWarningShift);
    const Rect a = anchor->frame();
    suggestInvalidLabel_->setTag(tag);
    suggestInvalidLabel_->setFrame({a.x(), a.y() + a.height() + kWarningGap, a.width(), 20});
    suggestInvalidLabel_->setText(text);
    scrollV_->addSubview(suggestInvalidLabel_);
    const Size s = scrollV_->contentSize();
    scrollV_->setContentSize({s.width, s.height + kWarningShift});
    isShowWarning_ = true;
}

// Undoes insertWarningView, and only for a warning shown under the same tag; without that test a
// call with no warning up would pull the form up by 20 each time.
void SuggestView::removeWarningLabel(int tag) {
    if (!isShowWarning_ || suggestInvalidLabel_->tag() != tag) return;
    moveDownViews(-kWarningShift);
    suggestInvalidLabel_->removeFromSuperview();
    suggestInvalidLabel_->setTag(-1);
    const Size s = scrollV_->contentSize();
    scrollV_->setContentSize({s.width, s.height - kWarningShift});
    isShowWarning_ = false;
}

// ---- The contact and its completion

void SuggestView::textFieldDidBeginEditing(TextField& field) {
    if (units(field.text()) > kMaxContact)
        field.setText(std::string(kit::text::prefixUtf16(field.text(), kMaxContact)));
    scrollV_->setContentSize(kEditingContentSize);
    scrollV_->scrollRectToVisible(kContactVisibleRect, false);
}

void SuggestView::textFieldDidEndEditing(TextField& field) {
    restoreContentSize();
    if (units(field.text()) > kMaxContact)
        field.setText(std::string(kit::text::prefixUtf16(field.text(), kMaxContact)));
}

bool SuggestView::textFieldShouldChangeCharacters(TextField& field, TextRange range,
                                                  const std::string& replacement) {
    if (&field != connectTF_.get()) return true;
    const std::string& current = field.text();
    if (units(current) + units(replacement) > kMaxContact) return false;
    if (replacement.find('@') == std::string::npos && current.find('@') == std::string::npos) return true;
    const std::string next = kit::text::replaceUtf16Range(current, range.location, range.length, replacement);
    const auto first = next.find('@');
    if (first == std::string::npos) {
        // The "@" itself went: nothing to complete.
        showEmailList(false);
        return true;
    }
    // Cutting at byte positions works because "@" is a single byte in UTF-8 and never part of
    // another character. Typing "g" after "me@" gives the front part "me" and the filter "g"; with
    // two "@", as in "a@b@q", the front part is "a" and the filter "q".
    frontText_ = next.substr(0, first);
    std::string filter = next.substr(next.rfind('@') + 1);
    if (replacement.empty() && !filter.empty()) {
        const auto seqs = kit::text::composedSequences(filter);
        filter.resize(filter.size() - seqs.back().size());
    }
    // A bare "me@" leaves no filter, and "-1" asks for every domain.
    selectEmail(filter.empty() ? "-1" : filter);
    return true;
}

void SuggestView::showEmailList(bool shown) {
    tableV_->setHidden(!shown);
    tableIV_->setHidden(!shown);
}

// With the default domains the filter "1" leaves 163.com and 126.com, while "x" leaves none, which
// hides the list again.
void SuggestView::selectEmail(const std::string& filter) {
    showEmailList(true);
    if (filter == "-1") {
        arrayShow_ = array_;
    } else {
        arrayShow_.clear();
        for (const auto& domain : array_)
            if (kit::text::hasPrefix(domain, filter)) arrayShow_.push_back(domain);
    }
    if (arrayShow_.empty()) showEmailList(false);
    tableV_->reloadData();
}

std::shared_ptr<TableViewCell> SuggestView::cellForRow(TableView& table, const IndexPath& ip) {
    static const std::string kReuse = "EmailChooserView";
    // A cell taken back from the table has its font and colours already but may hold another row's
    // text, so the text is set on each call and the rest just on a new cell.
    auto cell = table.dequeueReusableCell(kReuse);
    if (!cell) {
        cell = std::make_shared<TableViewCell>(CellStyle::Default, kReuse);
        cell->selectionStyle = CellSelectionStyle::None;
        cell->setBackgroundColor(Color::clear());
        cell->contentView()->setBackgroundColor(Color::clear());
        auto label = cell->textLabel();
        label->setTextAlignment(TextAlignment::Left);
        label->setFont(Tools::fontWithHeitiMediumSize(18));
        label->setTextColor(kEmailColor);
        label->setBackgroundColor(Color::clear());
    }
    if (ip.row >= 0 && std::size_t(ip.row) < arrayShow_.size())
        cell->textLabel()->setText(frontText_ + "@" + arrayShow_[std::size_t(ip.row)]);
    return cell;
}

void SuggestView::didSelectRow(TableView&, const IndexPath& ip) {
    if (ip.row < 0 || std::size_t(ip.row) >= arrayShow_.size()) return;
    connectTF_->setText(frontText_ + "@" + arrayShow_[std::size_t(ip.row)]);
    showEmailList(false);
}

// A touch on the table itself is refused, or the background tap would hide the list the finger is
// on.
bool SuggestView::gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch& touch) {
    auto view = touch.view();
    return !std::dynamic_pointer_cast<TableView>(view);
}

void SuggestView::didTapBackIV() {
    showEmailList(false);
    connectTF_->resignFirstResponder();
    suggestTV_->resignFirstResponder();
}

// ---- Sending

void SuggestView::pushText() {
    // Leaving the fields first runs their end-of-editing steps, so an overlong contact is cut to
    // 30 units before it is read below.
    connectTF_->resignFirstResponder();
    suggestTV_->resignFirstResponder();
    const std::string content(kit::text::trim(suggestTV_->text()));
    auto me = self();
    if (!Tools::isNetworkAvailable()) {
        Tools::showToast("没有检测到您的网络，请联网后重试", me);
        return;
    }
    // An untouched form holds the words of category 1, which count as nothing written.
    if (content.empty() || content == kCategories[0].text) {
        Tools::showToast("请输入您的意见或建议", me);
        return;
    }

    const auto timestamp = std::int64_t(std::floor(kit::RunLoop::main().now()));
    const std::string appType = "ipad", type = "add_feedback";
    // The encoded texts go into both the signature and the form, and the finished JSON is encoded
    // once more for the query, so these values end up encoded twice.
    const std::string encodedContent = Tools::urlEncode(content);
    const std::string email = Tools::urlEncode(connectTF_->text());
    const std::string system = Tools::getOSInfo();
    const std::string version = Tools::appVersion();
    const std::string model = Tools::getDeviceModel();
    // No readable address: an empty text, signed as sent.
    const std::string target = Tools::macaddress().value_or("");
    const auto userid = StorageTools::stringForKey("userid");
    const std::string userId = userid && !userid->empty() ? Tools::urlEncode(*userid) : "userid";
    // The values are joined in the alphabetical order of their form keys, from app_type to
    // version, with no separator, and the signing text comes last. Another order, or a value that
    // differs from the one in the form, gives another digest.
    const std::string signature =
        Tools::md5(appType + encodedContent + email + model + system + target + std::to_string(timestamp) +
                   type + userId + version + kit::Config::current().text("signing_text"));

    kit::Dictionary form{
        {"timestamp", Value(timestamp)},    {"type", Value(type)},           {"app_type", Value(appType)},
        {"content", Value(encodedContent)}, {"email", Value(email)},         {"system", Value(system)},
        {"version", Value(version)},        {"model", Value(model)},         {"target", Value(target)},
        {"user_id", Value(userId)},         {"signature", Value(signature)},
    };
    const std::string url = kit::Config::current().host("content") + kFeedbackPath +
                            "?json=" + Tools::urlEncode(kit::json::write(Value(std::move(form)))) +
                            "&client_info=" + Tools::urlEncode(Tools::getClientInfo());
    // One form on its way at a time: a second tap would send it twice.
    submitBtn_->setEnabled(false);
    protocolTools_->requestWithProtocol(url, {});
    kit::Analytics::shared().event("feedback");
}

void SuggestView::resetForm() {
    chooseCategory(1);
    connectTF_->setText("");
    showEmailList(false);
}

void SuggestView::protocolFinish(const kit::Dictionary& result) {
    submitBtn_->setEnabled(true);
    // Only an answer that is the server's own JSON counts: an empty body, a proxy's page or
    // any other text is not evidence that the form arrived, and the text must not be lost.
    const Value* reply = kit::find(result, "result");
    if (!reply || !reply->isDictionary()) {
        // Takes the failure path, which leaves the typed text where it is for another try.
        protocolError(result);
        return;
    }
    Tools::showToast("非常感谢您，反馈提交成功！", self());
    resetForm();
}

void SuggestView::protocolError(const kit::Dictionary&) {
    submitBtn_->setEnabled(true);
    Tools::showToast("抱歉，提交失败，请重试", self());
}

} // namespace qelu
