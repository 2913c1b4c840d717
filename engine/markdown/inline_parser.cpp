/*
 * Parses the inline content of one Markdown block into a flat token list where each token carries
 * its depth. run() scans the text once and turns each special character into nodes of an
 * index-linked list over m_text. Emphasis delimiters and open brackets wait on two stacks: a ']'
 * resolves the innermost bracket into a link or image and settles the emphasis inside it, and the
 * remaining emphasis is settled after the scan. An optional pass then turns bare addresses in
 * plain text into links, and flatten() walks the list, merging adjacent text and emitting
 * open/close tokens, with images carrying their content as children. InlineParsing lends each
 * parse a per-thread parser that keeps its buffers: bind() attaches the context, reset() loads
 * each text, and release_excess() trims the buffers when the parse ends.
 */
#include "engine/markdown/inline_parser.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

#include "engine/markdown/html_syntax.h"
#include "engine/markdown/link_syntax.h"
#include "engine/markdown/linkify.h"
#include "engine/markdown/unicode.h"
#include "engine/text/utf8.h"

namespace quorvello::markdown {
namespace inline_detail {

// Longest inline equation: distance between the two dollars, in UTF-16 code units.
constexpr std::size_t kMaxInlineMathLength = 4096;
// Longest text, in bytes between the brackets, that a shortcut or collapsed reference label may
// have; label_is_valid rejects longer ones.
constexpr std::size_t kMaxLabelLength = 999;

// Each ...Open kind is joined to its ...Close node through Node::pair. process_emphasis inserts
// the emphasis and strikethrough kinds; the link and image kinds appear when a bracket, an
// autolink or a bare address resolves.
enum class NodeKind : std::uint8_t {
    Text,
    Softbreak,
    Hardbreak,
    Code,
    Html,
    Math,
    EmOpen,
    EmClose,
    StrongOpen,
    StrongClose,
    SOpen,
    SClose,
    LinkOpen,
    LinkClose,
    ImageOpen,
    ImageClose,
};

// One piece of inline content in a doubly linked list threaded through m_nodes by index. Nodes are
// only ever appended to the vector: insertions link them into the middle, and unlinked nodes stay
// behind. Indices therefore remain stable for pairs, delimiters and brackets.
struct Node {
    /// Text, code, HTML or TeX; for delimiter runs the characters not yet used; for emphasis
    /// and strikethrough marks their delimiter characters.
    std::string_view text;
    // Neighbours in list order, -1 past either end; m_head and m_tail name the ends.
    int prev = -1;
    int next = -1;
    /// The other half of an open/close pair.
    int pair = -1;
    /// Links and images: index of their target in the parser's link list. Code spans: the
    /// length of their backtick run, which starts at `pair`.
    int link = -1;
    NodeKind kind = NodeKind::Text;
    /// An escaped character or a character reference: literal text that bare-address
    /// detection does not look through.
    bool literal = false;
};

// Target of one link or image, indexed by Node::link. href and title live in the document's
// storage. label is a view of the raw source between the brackets and becomes an image's content.
struct LinkData {
    std::string_view href;
    std::string_view title;
    std::string_view label;
    /// "autolink" or "linkify" for those links.
    std::string_view markup;
};

// One entry of the emphasis delimiter stack, a linked list through m_delimiters whose top is
// m_delimiter_top. The node's text shrinks as process_emphasis uses characters, while
// original_length keeps the run length for the rule of three.
struct Delimiter {
    std::size_t original_length = 0;
    int node = -1;
    int prev = -1;
    int next = -1;
    char character = 0;
    bool can_open = false;
    bool can_close = false;
};

// An unresolved '[' or '![' on the bracket stack. text_start is the position just after it, where
// a label begins. delimiter_bottom is the delimiter stack top when it opened, so closing it
// processes only the delimiters inside. active turns false once a link closes inside it, because
// links do not nest.
struct Bracket {
    std::size_t text_start = 0;
    int node = -1;
    int delimiter_bottom = -1;
    bool image = false;
    bool active = true;
    /// A bracket character appeared after this one: its text cannot be a link label.
    bool bracket_after = false;
};

// A parsed link destination; end is the position just past the syntax the link used (the ')' or
// the reference label), where scanning resumes.
struct LinkTarget {
    std::string_view href;
    std::string_view title;
    std::size_t end = 0;
};

// Marks the bytes at which run() ends a plain stretch, because each can begin a construct: line
// break, escape, code span, emphasis or strikethrough, bracket, image, autolink or HTML, entity,
// math, or a scheme's colon for linkify. All these are ASCII, so every byte of a multibyte UTF-8
// character counts as plain text.
constexpr std::array<bool, 256> make_special_table() {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view("\n\\`*_~[]!<&$:")) {
        table[c] = true;
    }
    return table;
}

constexpr std::array<bool, 256> kSpecial = make_special_table();

// Parses one inline text at a time. bind attaches the parse context, reset loads a text, and run
// scans it and emits its tokens. Node texts are views into m_text or into the document's storage,
// so the tokens are valid only while those are.
class InlineParser {
public:
    /// Serves the parse that `context` describes from now on.
    void bind(const InlineContext &context) noexcept {
        // Pointers are kept, not copies: `context` must outlive every run served after this call.
        m_context = &context;
        m_options = &context.options;
    }

    /// Prepares for the inline content `text`, keeping the buffers of earlier runs.
    void reset(std::string_view text);

    /// Frees buffers much larger than the biggest piece since the last call needed, so a
    /// kept parser holds memory in proportion to the last document, not the largest ever.
    void release_excess();

private:
    // Folds the current node, delimiter and link counts into the peaks; brackets and pending text
    // are measured where they grow.
    void note_peaks() noexcept;

public:
    // Scans from m_pos to the end, settles emphasis, optionally links bare addresses, then appends
    // the tokens at `depth` to `out`. reset must come first.
    void run(int depth, std::pmr::vector<Token> &out);

private:
    // Node list.
    int append_node(NodeKind kind, std::string_view text = {});
    // Links a new node with empty text in after (or, below, before) `anchor` and returns its
    // index; the tail or head moves when the anchor was at that end.
    int insert_after(int anchor, NodeKind kind);
    int insert_before(int anchor, NodeKind kind);
    void append_text(std::string_view text);

    // Scanners, one per construct; each consumes input at m_pos.
    void parse_newline();
    void parse_backslash();
    void parse_backticks();
    /// The start of the first backtick run of exactly `length` at or after `from` (which is
    /// not inside a run), or npos.
    [[nodiscard]] std::size_t find_backtick_closer(std::size_t from, std::size_t length);
    // Records a backtick run of `length` at `start` in the per-length tables used by
    // find_backtick_closer.
    void note_backtick_run(std::size_t start, std::size_t length);
    void parse_delimiter_run();
    void parse_open_bracket(bool image);
    void parse_close_bracket();
    void parse_angle();
    void parse_entity();
    void parse_dollar();
    void parse_colon();

    // Parses "(destination "title")" with `pos` at '('. Returns nullopt when the syntax does not
    // close or the filter rejects the destination.
    [[nodiscard]] std::optional<LinkTarget> parse_inline_link(std::size_t pos);
    [[nodiscard]] std::optional<LinkTarget>
    parse_reference_link(std::size_t pos, const Bracket &bracket, std::size_t label_end);
    [[nodiscard]] bool label_is_valid(const Bracket &bracket, std::size_t label_end) const;
    void pop_bracket();
    void remove_delimiter(int index);
    void process_emphasis(int bottom);
    // Appends a link with only its href and returns its index; callers fill in markup.
    int add_link(std::string_view href) {
        m_links.push_back(LinkData{href, {}, {}, {}});
        return static_cast<int>(m_links.size()) - 1;
    }
    // Copies `text` into the document's storage, so views of it outlive local strings.
    [[nodiscard]] std::string_view store(std::string_view text) {
        return m_context->document.store(text);
    }

    // Output.
    void flatten(int first, int last, int depth, std::pmr::vector<Token> &out);
    void flush_text(std::pmr::vector<Token> &out, int depth);
    void linkify_nodes();

    // The inline text being parsed; every position in this class indexes into it.
    std::string_view m_text;
    const InlineContext *m_context = nullptr;
    const Options *m_options = nullptr;
    std::size_t m_pos = 0;

    std::vector<Node> m_nodes;
    std::vector<LinkData> m_links;
    int m_head = -1;
    int m_tail = -1;
    // Delimiter stack entries; removed entries stay in the vector, unlinked.
    std::vector<Delimiter> m_delimiters;
    int m_delimiter_top = -1;
    // Bracket stack; back() is the innermost open bracket.
    std::vector<Bracket> m_brackets;

    // Where the last backtick run of each length starts, from forward scans; once a scan has
    // reached the end of the text, a length whose last run lies before an opener has no
    // closer for it, so no stretch of text is scanned twice.
    static constexpr std::size_t kShortRuns = 64;
    // Set once a closer search reaches the end without a match. From that search's start
    // (m_backticks_scanned_from) onward, every run is in the tables. m_last_short_run is indexed
    // by lengths 1 to 64 and holds a start plus one.
    bool m_backticks_scanned = false;
    std::size_t m_backticks_scanned_from = 0;
    std::array<std::size_t, kShortRuns + 1> m_last_short_run{};
    // Runs longer than 64, keyed by length, with the same start-plus-one encoding.
    std::unordered_map<std::size_t, std::size_t> m_last_long_run;
    // Raw-HTML end markers known to be absent after these positions.
    std::array<std::size_t, 4> m_html_missing_after{std::string_view::npos, std::string_view::npos,
                                                    std::string_view::npos, std::string_view::npos};

    // Bracket searches of address paths in this text.
    PathMemo m_path_memo;
    // Open inline constructs around the node being flattened, images included.
    int m_nesting = 0;
    // Largest use of each buffer since the last release_excess().
    std::size_t m_peak_nodes = 0;
    std::size_t m_peak_delimiters = 0;
    std::size_t m_peak_brackets = 0;
    std::size_t m_peak_links = 0;
    std::size_t m_peak_pending = 0;
    // Pending text of the flattening pass.
    std::string m_pending;
    // View of consecutive text nodes that lie back to back in memory, kept without a copy.
    // m_pending holds a copy once a node does not continue the view, and m_pending_owned says
    // which of the two is current.
    std::string_view m_pending_view;
    bool m_pending_owned = false;
};

namespace {

// Drops the storage of `items` when it is far larger than `needed` elements and large in
// itself.
template <typename T> void release_if_excessive(std::vector<T> &items, std::size_t needed) {
    // Buffers below 1 MiB are always kept. Example: a vector with capacity 50,000 is freed after
    // runs that peaked at 12,000 (50,000 > 48,000) if it also exceeds 1 MiB, but kept if the peak
    // was 12,500.
    constexpr std::size_t kKeepBytes = 1 << 20;
    if (items.capacity() * sizeof(T) > kKeepBytes && items.capacity() > 4 * needed) {
        // Swapping with an empty vector drops the capacity, which clear() would keep.
        std::vector<T>().swap(items);
    }
}

} // namespace

void InlineParser::note_peaks() noexcept {
    m_peak_nodes = std::max(m_peak_nodes, m_nodes.size());
    m_peak_delimiters = std::max(m_peak_delimiters, m_delimiters.size());
    m_peak_links = std::max(m_peak_links, m_links.size());
}

// The peaks are taken first so the run just finished counts, and zeroed at the end so the next
// window starts fresh.
void InlineParser::release_excess() {
    note_peaks();
    release_if_excessive(m_nodes, m_peak_nodes);
    release_if_excessive(m_delimiters, m_peak_delimiters);
    release_if_excessive(m_brackets, m_peak_brackets);
    release_if_excessive(m_links, m_peak_links);
    // The pending string follows the same 1 MiB and four-times rule, measured against the longest
    // text flush_text copied.
    if (m_pending.capacity() > (1U << 20) && m_pending.capacity() > 4 * m_peak_pending) {
        std::string().swap(m_pending);
    }
    m_peak_nodes = 0;
    m_peak_delimiters = 0;
    m_peak_brackets = 0;
    m_peak_links = 0;
    m_peak_pending = 0;
}

// The previous run's sizes are recorded before the clears, and clear() keeps capacity, which is
// what reuse relies on. Every cache holding positions in the old text must be reset here: backtick
// runs, missing HTML markers and the path memo.
void InlineParser::reset(std::string_view text) {
    note_peaks();
    m_text = text;
    m_pos = 0;
    m_nodes.clear();
    m_links.clear();
    m_head = -1;
    m_tail = -1;
    m_delimiters.clear();
    m_delimiter_top = -1;
    m_brackets.clear();
    m_backticks_scanned = false;
    m_backticks_scanned_from = 0;
    m_last_short_run.fill(0);
    m_last_long_run.clear();
    m_html_missing_after.fill(std::string_view::npos);
    m_nesting = 0;
    m_path_memo = PathMemo{};
    m_pending.clear();
    m_pending_view = {};
    m_pending_owned = false;
}

// ---------------------------------------------------------------------------------------
// Node list

int InlineParser::append_node(NodeKind kind, std::string_view text) {
    // Appends at the tail; an empty list gets its head here too.
    Node node;
    node.kind = kind;
    node.text = text;
    node.prev = m_tail;
    const int index = static_cast<int>(m_nodes.size());
    m_nodes.push_back(node);
    if (m_tail >= 0) {
        m_nodes[static_cast<std::size_t>(m_tail)].next = index;
    } else {
        m_head = index;
    }
    m_tail = index;
    return index;
}

// Appending to m_nodes may reallocate, so the anchor is re-indexed rather than held by reference.
int InlineParser::insert_after(int anchor, NodeKind kind) {
    Node node;
    node.kind = kind;
    node.prev = anchor;
    node.next = m_nodes[static_cast<std::size_t>(anchor)].next;
    const int index = static_cast<int>(m_nodes.size());
    m_nodes.push_back(node);
    if (node.next >= 0) {
        m_nodes[static_cast<std::size_t>(node.next)].prev = index;
    } else {
        m_tail = index;
    }
    m_nodes[static_cast<std::size_t>(anchor)].next = index;
    return index;
}

int InlineParser::insert_before(int anchor, NodeKind kind) {
    Node node;
    node.kind = kind;
    node.next = anchor;
    node.prev = m_nodes[static_cast<std::size_t>(anchor)].prev;
    const int index = static_cast<int>(m_nodes.size());
    m_nodes.push_back(node);
    if (node.prev >= 0) {
        m_nodes[static_cast<std::size_t>(node.prev)].next = index;
    } else {
        m_head = index;
    }
    m_nodes[static_cast<std::size_t>(anchor)].prev = index;
    return index;
}

// Empty text adds no node.
void InlineParser::append_text(std::string_view text) {
    if (text.empty()) {
        return;
    }
    // Text that continues the previous text node in memory extends it.
    if (m_tail >= 0) {
        Node &last = m_nodes[static_cast<std::size_t>(m_tail)];
        // A delimiter's or bracket's node must hold exactly its own characters: process_emphasis
        // trims delimiter text, and a resolved bracket's node becomes the link opener. Text after
        // them therefore starts a new node. Literal nodes stay single so linkify_nodes does not
        // look through them.
        const bool is_delimiter =
            m_delimiter_top >= 0 &&
            m_delimiters[static_cast<std::size_t>(m_delimiter_top)].node == m_tail;
        const bool is_bracket = !m_brackets.empty() && m_brackets.back().node == m_tail;
        if (last.kind == NodeKind::Text && !last.literal && !is_delimiter && !is_bracket &&
            last.text.data() + last.text.size() == text.data()) {
            last.text = std::string_view(last.text.data(), last.text.size() + text.size());
            return;
        }
    }
    append_node(NodeKind::Text, text);
}

// ---------------------------------------------------------------------------------------
// The scan

void InlineParser::run(int depth, std::pmr::vector<Token> &out) {
    // Every node starts at a special character (or a run of text before one): counting them
    // sizes the node list once instead of growing it step by step.
    std::size_t specials = 0;
    for (char c : m_text) {
        specials += kSpecial[static_cast<unsigned char>(c)] ? 1 : 0;
    }
    // The estimate allows two nodes per special character plus a few spare; the list can still
    // grow, for example when emphasis inserts its markers.
    m_nodes.reserve(2 * specials + 4);
    // Recording the capacity as a peak keeps release_excess from freeing the reservation this run
    // just made.
    m_peak_nodes = std::max(m_peak_nodes, m_nodes.capacity());
    while (m_pos < m_text.size()) {
        std::size_t end = m_pos;
        // Collects the plain stretch up to the next special byte as one text piece.
        while (end < m_text.size() && !kSpecial[static_cast<unsigned char>(m_text[end])]) {
            ++end;
        }
        if (end > m_pos) {
            append_text(m_text.substr(m_pos, end - m_pos));
            m_pos = end;
            continue;
        }
        switch (m_text[m_pos]) {
        case '\n':
            parse_newline();
            break;
        case '\\':
            parse_backslash();
            break;
        case '`':
            parse_backticks();
            break;
        case '*':
        case '_':
        case '~':
            parse_delimiter_run();
            break;
        case '[':
            parse_open_bracket(false);
            break;
        case '!':
            // '!' starts an image only when '[' follows it; otherwise it is plain text.
            if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '[') {
                parse_open_bracket(true);
            } else {
                append_text(m_text.substr(m_pos++, 1));
            }
            break;
        case ']':
            parse_close_bracket();
            break;
        case '<':
            parse_angle();
            break;
        case '&':
            parse_entity();
            break;
        case '$':
            parse_dollar();
            break;
        case ':':
            parse_colon();
            break;
        default:
            append_text(m_text.substr(m_pos++, 1));
            break;
        }
    }
    // Emphasis among all delimiters still on the stack (bottom -1 means the whole stack) is
    // settled only after the full scan, since closers can follow brackets that were already
    // resolved.
    process_emphasis(-1);
    // Bare addresses are found after emphasis so that text runs are final and markup nodes can
    // tell find_links what stands before a run.
    if (m_options->linkify) {
        linkify_nodes();
    }
    // Count the tokens first so the list is allocated once.
    std::size_t count = 0;
    bool in_text = false;
    for (int index = m_head; index >= 0; index = m_nodes[static_cast<std::size_t>(index)].next) {
        const Node &node = m_nodes[static_cast<std::size_t>(index)];
        const bool text = node.kind == NodeKind::Text;
        // flatten merges consecutive text nodes into one token, so only the first of a run counts.
        // An image is one token, so its content is skipped by jumping to its close.
        count += (text && in_text) ? 0 : 1;
        in_text = text;
        if (node.kind == NodeKind::ImageOpen && node.pair >= 0) {
            index = node.pair;
        }
    }
    out.reserve(out.size() + count);
    flatten(m_head, -1, depth, out);
}

// ---------------------------------------------------------------------------------------
// Line breaks, escapes, code spans

void InlineParser::parse_newline() {
    // Only a preceding text node can hold trailing spaces to drop.
    bool hard = false;
    if (m_tail >= 0 && m_nodes[static_cast<std::size_t>(m_tail)].kind == NodeKind::Text) {
        Node &last = m_nodes[static_cast<std::size_t>(m_tail)];
        std::size_t spaces = 0;
        while (spaces < last.text.size() && last.text[last.text.size() - 1 - spaces] == ' ') {
            ++spaces;
        }
        // Two or more trailing spaces make a hard break, and the spaces are dropped either way.
        // Example: "foo  \nbar" gives "foo", Hardbreak, "bar". Tabs are not counted.
        hard = spaces >= 2;
        last.text.remove_suffix(spaces);
    }
    append_node(hard ? NodeKind::Hardbreak : NodeKind::Softbreak);
    ++m_pos;
    // Leading spaces and tabs of the next line are skipped.
    while (m_pos < m_text.size() && is_space_or_tab(m_text[m_pos])) {
        ++m_pos;
    }
}

void InlineParser::parse_backslash() {
    const std::size_t next = m_pos + 1;
    // A backslash right before a line ending is a hard break; the next line's indentation is
    // skipped as after a newline.
    if (next < m_text.size() && m_text[next] == '\n') {
        append_node(NodeKind::Hardbreak);
        m_pos = next + 1;
        while (m_pos < m_text.size() && is_space_or_tab(m_text[m_pos])) {
            ++m_pos;
        }
        return;
    }
    if (next < m_text.size() && is_ascii_punctuation(m_text[next])) {
        // A separate node, so an escaped character never joins a delimiter or bracket.
        const int node = append_node(NodeKind::Text, m_text.substr(next, 1));
        m_nodes[static_cast<std::size_t>(node)].literal = true;
        m_pos = next + 1;
        return;
    }
    // Before any other character, or at the end of the text, the backslash is ordinary text.
    append_text(m_text.substr(m_pos, 1));
    ++m_pos;
}

void InlineParser::note_backtick_run(std::size_t start, std::size_t length) {
    // Entries hold the start plus one (0: none seen); scans may revisit earlier stretches.
    std::size_t &last = length <= kShortRuns ? m_last_short_run[length] : m_last_long_run[length];
    // max keeps the latest start even when a search passes an earlier stretch again.
    last = std::max(last, start + 1);
}

std::size_t InlineParser::find_backtick_closer(std::size_t from, std::size_t length) {
    // A completed scan began at or before `from`, so every run from there to the end is recorded.
    // If the last run of this length starts before `from`, no closer exists. Example: after a full
    // scan from 1 has recorded a length-2 run last starting at 6, a length-2 opener ending at 8
    // gets npos without any scan, since 6 < 8.
    if (m_backticks_scanned && from >= m_backticks_scanned_from) {
        std::size_t last = 0;
        if (length <= kShortRuns) {
            last = m_last_short_run[length];
        } else if (const auto found = m_last_long_run.find(length);
                   found != m_last_long_run.end()) {
            last = found->second;
        }
        // last == 0 means no run of this length was seen.
        if (last == 0 || last - 1 < from) {
            return std::string_view::npos;
        }
    }
    std::size_t i = from;
    while (i < m_text.size()) {
        const std::size_t tick = m_text.find('`', i);
        if (tick == std::string_view::npos) {
            break;
        }
        std::size_t run_end = tick;
        while (run_end < m_text.size() && m_text[run_end] == '`') {
            ++run_end;
        }
        // Every run passed is noted, so later searches can skip ahead.
        note_backtick_run(tick, run_end - tick);
        // Only a run of exactly the opener's length closes; longer and shorter runs are skipped
        // whole.
        if (run_end - tick == length) {
            return tick;
        }
        i = run_end;
    }
    // The first search that reaches the end sets where full coverage begins; later searches start
    // further on and keep that earlier mark.
    if (!m_backticks_scanned) {
        m_backticks_scanned = true;
        m_backticks_scanned_from = from;
    }
    return std::string_view::npos;
}

void InlineParser::parse_backticks() {
    const std::size_t start = m_pos;
    std::size_t end = start;
    while (end < m_text.size() && m_text[end] == '`') {
        ++end;
    }
    const std::size_t length = end - start;
    const std::size_t closer = find_backtick_closer(end, length);
    // Without a closer the run is literal text. Example: "``a`" gives the text "``", and scanning
    // goes on at 'a', where the single '`' tries for its own closer.
    if (closer == std::string_view::npos) {
        append_text(m_text.substr(start, length));
        m_pos = end;
        return;
    }
    const std::string_view raw = m_text.substr(end, closer - end);
    // One space comes off each end only when both ends are spaces and the content is not all
    // spaces: "` `` `" yields "``", while "`  `" keeps its two spaces.
    const auto strip_one_space = [](std::string_view code) {
        if (code.size() >= 2 && code.front() == ' ' && code.back() == ' ' &&
            code.find_first_not_of(' ') != std::string_view::npos) {
            code = code.substr(1, code.size() - 2);
        }
        return code;
    };
    std::string_view content;
    // Without a line ending the content stays a view of m_text; with one, the rewritten copy goes
    // into the document storage.
    if (raw.find('\n') == std::string_view::npos) {
        content = strip_one_space(raw);
    } else {
        // Line endings inside a code span read as spaces.
        std::string code(raw);
        std::replace(code.begin(), code.end(), '\n', ' ');
        content = store(strip_one_space(code));
    }
    const int node = append_node(NodeKind::Code, content);
    // The backtick run is remembered by position and length.
    m_nodes[static_cast<std::size_t>(node)].pair = static_cast<int>(start);
    m_nodes[static_cast<std::size_t>(node)].link = static_cast<int>(length);
    // Scanning resumes after the closing run.
    m_pos = closer + length;
}

// ---------------------------------------------------------------------------------------
// Emphasis and strikethrough delimiters

void InlineParser::parse_delimiter_run() {
    const char c = m_text[m_pos];
    const std::size_t start = m_pos;
    std::size_t end = start;
    while (end < m_text.size() && m_text[end] == c) {
        ++end;
    }
    m_pos = end;
    std::size_t length = end - start;
    // Tildes are text when strikethrough is off or the run is a single tilde.
    if (c == '~' && (!m_options->strikethrough || length < 2)) {
        append_text(m_text.substr(start, length));
        return;
    }
    // The text's edges count as a line ending, which is whitespace, so a run at the very start
    // cannot be right-flanking.
    const char32_t before = start == 0 ? U'\n' : text::decode_utf8_before(m_text, start).code;
    const char32_t after = end >= m_text.size() ? U'\n' : text::decode_utf8(m_text, end).code;
    const bool before_space = is_unicode_whitespace(before);
    const bool after_space = is_unicode_whitespace(after);
    const bool before_punct = is_unicode_punctuation(before);
    const bool after_punct = is_unicode_punctuation(after);
    // Left-flanking: not followed by whitespace, and when followed by punctuation, preceded by
    // whitespace or punctuation. Right-flanking mirrors this. Example: in "a*b" the run is both,
    // at the start of "*a" it is left only, and in "a* " it is right only.
    const bool left_flanking = !after_space && (!after_punct || before_space || before_punct);
    const bool right_flanking = !before_space && (!before_punct || after_space || after_punct);
    bool can_open = left_flanking;
    bool can_close = right_flanking;
    // An underscore run that is both left- and right-flanking opens only after punctuation and
    // closes only before it. That keeps "snake_case_name" as text: each '_' has letters on both
    // sides, so it can neither open nor close.
    if (c == '_') {
        can_open = left_flanking && (!right_flanking || before_punct);
        can_close = right_flanking && (!left_flanking || after_punct);
    }
    std::size_t run_start = start;
    // Strikethrough pairs tildes; an odd one left over is text, outside the pairs: before
    // an opening run, after a closing one.
    const bool odd_tilde = c == '~' && length % 2 == 1;
    // Example: "~~~a" can only open, so its first '~' becomes text before the "~~" run. "a~~~ "
    // can only close, so its third '~' becomes text after the run. A run that can both open and
    // close puts the odd tilde before.
    const bool odd_after = odd_tilde && can_close && !can_open;
    if (odd_tilde) {
        --length;
        if (!odd_after) {
            append_node(NodeKind::Text, m_text.substr(start, 1));
            ++run_start;
        }
    }
    // The run's own node holds only the characters process_emphasis may use.
    const int node = append_node(NodeKind::Text, m_text.substr(run_start, length));
    if (odd_after) {
        append_node(NodeKind::Text, m_text.substr(run_start + length, 1));
    }
    // A run that can neither open nor close stays plain text with no stack entry.
    if (!can_open && !can_close) {
        return;
    }
    Delimiter delimiter;
    delimiter.node = node;
    delimiter.character = c;
    // For tildes this is the even length left after the odd one was split off.
    delimiter.original_length = length;
    delimiter.can_open = can_open;
    delimiter.can_close = can_close;
    // Pushes the run onto the top of the stack.
    delimiter.prev = m_delimiter_top;
    const int index = static_cast<int>(m_delimiters.size());
    m_delimiters.push_back(delimiter);
    if (m_delimiter_top >= 0) {
        m_delimiters[static_cast<std::size_t>(m_delimiter_top)].next = index;
    }
    m_delimiter_top = index;
}

// Unlinks an entry from the stack and clears its links. Its node stays in the list, so any
// characters it still holds print as text. Removing the top moves m_delimiter_top down.
void InlineParser::remove_delimiter(int index) {
    Delimiter &delimiter = m_delimiters[static_cast<std::size_t>(index)];
    if (delimiter.prev >= 0) {
        m_delimiters[static_cast<std::size_t>(delimiter.prev)].next = delimiter.next;
    }
    if (delimiter.next >= 0) {
        m_delimiters[static_cast<std::size_t>(delimiter.next)].prev = delimiter.prev;
    } else {
        m_delimiter_top = delimiter.prev;
    }
    delimiter.prev = -1;
    delimiter.next = -1;
}

namespace {

// Row of openers_bottom: 0 for '*', 1 for '_', 2 for '~'.
int delimiter_class(char c) noexcept {
    return c == '*' ? 0 : c == '_' ? 1 : 2;
}

} // namespace

// Walks closers upward from just above `bottom`, or from the stack's first entry when bottom is
// -1. For each closer it searches downward for the nearest matching opener, never reaching
// `bottom` or below.
void InlineParser::process_emphasis(int bottom) {
    // openers_bottom: by character, closer length mod 3 and whether the closer can open.
    std::array<std::array<int, 6>, 3> openers_bottom{};
    for (auto &row : openers_bottom) {
        row.fill(bottom);
    }
    int closer = bottom >= 0 ? m_delimiters[static_cast<std::size_t>(bottom)].next : -1;
    if (bottom < 0) {
        // Find the first delimiter in the stack.
        closer = m_delimiter_top;
        while (closer >= 0 && m_delimiters[static_cast<std::size_t>(closer)].prev >= 0) {
            closer = m_delimiters[static_cast<std::size_t>(closer)].prev;
        }
    }
    while (closer >= 0) {
        Delimiter &close = m_delimiters[static_cast<std::size_t>(closer)];
        if (!close.can_close) {
            closer = close.next;
            continue;
        }
        const int cls = delimiter_class(close.character);
        const bool tilde = close.character == '~';
        // Slot is the closer's length mod 3 (always 0 for tildes), plus 3 when the closer can also
        // open. Example: a "**" closer that can also open uses slot 2 + 3 = 5.
        const std::size_t slot = (tilde ? 0 : close.original_length % 3) + (close.can_open ? 3 : 0);
        int opener = close.prev;
        bool found = false;
        // The search stops at the floor recorded for this character and slot, because an earlier
        // failed search showed nothing below it matches such a closer.
        while (opener >= 0 && opener != bottom &&
               opener != openers_bottom[static_cast<std::size_t>(cls)][slot]) {
            const Delimiter &open = m_delimiters[static_cast<std::size_t>(opener)];
            if (open.character == close.character && open.can_open) {
                // Rule of three: when either side can both open and close, lengths that sum to a
                // multiple of 3 do not match unless both are multiples of 3. Example: in
                // "*foo**bar*", "**" can both open and close and 1 + 2 = 3, so it skips the first
                // "*"; the final "*" then closes that first one.
                const bool odd_match =
                    !tilde && (close.can_open || open.can_close) &&
                    (open.original_length + close.original_length) % 3 == 0 &&
                    !(open.original_length % 3 == 0 && close.original_length % 3 == 0);
                if (!odd_match) {
                    found = true;
                    break;
                }
            }
            opener = open.prev;
        }
        if (!found) {
            // With no opener found, later closers of this character and slot need not search below
            // this closer. A closer that cannot open is dropped; one that can open stays as a
            // possible opener.
            openers_bottom[static_cast<std::size_t>(cls)][slot] = close.prev;
            const int next = close.next;
            if (!close.can_open) {
                remove_delimiter(closer);
            }
            closer = next;
            continue;
        }
        Delimiter &open = m_delimiters[static_cast<std::size_t>(opener)];
        Node &open_node = m_nodes[static_cast<std::size_t>(open.node)];
        Node &close_node = m_nodes[static_cast<std::size_t>(close.node)];
        // Two characters make strong emphasis when both runs still hold two, otherwise one makes
        // emphasis; tildes always use two. Example: "***a***" first uses 2, leaving one '*' on
        // each side, and the same closer then matches again with 1.
        const std::size_t use =
            tilde ? 2 : (open_node.text.size() >= 2 && close_node.text.size() >= 2 ? 2 : 1);
        const std::string_view markup = close_node.text.substr(0, use);
        // Characters come off the inner ends, the opener's end and the closer's start, so markers
        // nest from the inside out.
        open_node.text.remove_suffix(use);
        close_node.text.remove_prefix(use);
        const NodeKind open_kind = tilde      ? NodeKind::SOpen
                                   : use == 2 ? NodeKind::StrongOpen
                                              : NodeKind::EmOpen;
        const NodeKind close_kind = tilde      ? NodeKind::SClose
                                    : use == 2 ? NodeKind::StrongClose
                                               : NodeKind::EmClose;
        // The open marker goes right after the opener's node and the close marker right before the
        // closer's. On a second match of the same pair, the new markers therefore land outside the
        // first ones, giving em around strong for "***a***". The inserts may reallocate m_nodes,
        // so the nodes are re-indexed below.
        const int open_index = insert_after(open.node, open_kind);
        const int close_index = insert_before(close.node, close_kind);
        m_nodes[static_cast<std::size_t>(open_index)].text = markup;
        m_nodes[static_cast<std::size_t>(open_index)].pair = close_index;
        m_nodes[static_cast<std::size_t>(close_index)].text = markup;
        m_nodes[static_cast<std::size_t>(close_index)].pair = open_index;
        // Delimiters between the pair can no longer match.
        int between = m_delimiters[static_cast<std::size_t>(opener)].next;
        while (between >= 0 && between != closer) {
            const int next = m_delimiters[static_cast<std::size_t>(between)].next;
            remove_delimiter(between);
            between = next;
        }
        // An opener or closer with all its characters used leaves the stack. A closer with
        // characters left is tried again, because `closer` is unchanged.
        if (m_nodes[static_cast<std::size_t>(m_delimiters[static_cast<std::size_t>(opener)].node)]
                .text.empty()) {
            remove_delimiter(opener);
        }
        if (m_nodes[static_cast<std::size_t>(m_delimiters[static_cast<std::size_t>(closer)].node)]
                .text.empty()) {
            const int next = m_delimiters[static_cast<std::size_t>(closer)].next;
            remove_delimiter(closer);
            closer = next;
        }
    }
    // Whatever is left above the bottom is plain text now.
    while (m_delimiter_top >= 0 && m_delimiter_top != bottom) {
        remove_delimiter(m_delimiter_top);
    }
}

// ---------------------------------------------------------------------------------------
// Links and images

void InlineParser::parse_open_bracket(bool image) {
    const std::size_t length = image ? 2 : 1;
    if (!m_brackets.empty()) {
        // A new bracket character follows the current innermost bracket, so that bracket's text
        // can no longer be a shortcut or collapsed label.
        m_brackets.back().bracket_after = true;
    }
    Bracket bracket;
    // The bracket's own text node; append_text will not extend it while it is the newest bracket,
    // since resolving the link rewrites it.
    bracket.node = append_node(NodeKind::Text, m_text.substr(m_pos, length));
    bracket.image = image;
    bracket.text_start = m_pos + length;
    // Delimiters pushed above this top are inside the bracket and get processed when it closes.
    bracket.delimiter_bottom = m_delimiter_top;
    m_brackets.push_back(bracket);
    m_peak_brackets = std::max(m_peak_brackets, m_brackets.size());
    m_pos += length;
}

void InlineParser::pop_bracket() {
    m_brackets.pop_back();
    // The popped bracket's own character lies after the new top.
    if (!m_brackets.empty()) {
        m_brackets.back().bracket_after = true;
    }
}

// Decides whether the text between a bracket and its ']' can be a shortcut or collapsed label. It
// must be at most 999 bytes, hold no unescaped bracket, and contain something besides spaces, tabs
// and line endings. An escaped punctuation character counts as content, and the escaped character
// is skipped, so "\]" does not reject the label.
bool InlineParser::label_is_valid(const Bracket &bracket, std::size_t label_end) const {
    if (bracket.bracket_after || label_end - bracket.text_start > kMaxLabelLength) {
        return false;
    }
    const std::string_view raw = m_text.substr(bracket.text_start, label_end - bracket.text_start);
    bool has_content = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\\' && i + 1 < raw.size() && is_ascii_punctuation(raw[i + 1])) {
            has_content = true;
            ++i;
        } else if (c == '[' || c == ']') {
            return false;
        } else if (!is_space_or_tab(c) && c != '\n') {
            has_content = true;
        }
    }
    return has_content;
}

namespace {

// Skips spaces, tabs and line endings between the parts of an inline link.
std::size_t skip_link_whitespace(std::string_view text, std::size_t pos) noexcept {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n')) {
        ++pos;
    }
    return pos;
}

} // namespace

std::optional<LinkTarget> InlineParser::parse_inline_link(std::size_t pos) {
    std::size_t p = skip_link_whitespace(m_text, pos + 1);
    if (p >= m_text.size()) {
        return std::nullopt;
    }
    std::string_view destination_raw;
    // "()" has an empty destination.
    if (m_text[p] != ')') {
        const auto destination = scan_link_destination(m_text, p);
        if (!destination) {
            return std::nullopt;
        }
        destination_raw = destination->raw;
        p = destination->end;
    }
    const std::size_t after_destination = p;
    p = skip_link_whitespace(m_text, p);
    std::string_view title_raw;
    bool has_title = false;
    // A title is only looked for after at least one whitespace character following the
    // destination.
    if (p > after_destination && p < m_text.size() &&
        (m_text[p] == '"' || m_text[p] == '\'' || m_text[p] == '(')) {
        const auto title = scan_link_title(m_text, p);
        if (!title) {
            return std::nullopt;
        }
        title_raw = title->raw;
        has_title = true;
        p = skip_link_whitespace(m_text, title->end);
    }
    // After the title only whitespace may come before ')'.
    if (p >= m_text.size() || m_text[p] != ')') {
        return std::nullopt;
    }
    const std::string href = normalize_destination(unescape_string(destination_raw));
    // A rejected destination fails the whole inline link, and the caller then tries a reference
    // link.
    if (m_options->destination_filter && !destination_allowed(href)) {
        return std::nullopt;
    }
    LinkTarget target;
    target.href = store(href);
    if (has_title) {
        target.title = store(unescape_string(title_raw));
    }
    target.end = p + 1;
    return target;
}

std::optional<LinkTarget>
InlineParser::parse_reference_link(std::size_t pos, const Bracket &bracket, std::size_t label_end) {
    std::string key;
    std::size_t end = pos;
    const bool followed_by_bracket = pos < m_text.size() && m_text[pos] == '[';
    std::optional<Scanned> full;
    // "[text][label]" is a full reference, "[]" right after makes a collapsed one, and anything
    // else leaves a shortcut. A full label that fails to scan falls back to the bracket text.
    if (followed_by_bracket && !m_text.substr(pos).starts_with("[]")) {
        full = scan_link_label(m_text, pos);
    }
    if (full) {
        key = normalize_label(full->raw);
        end = full->end;
    } else {
        // Collapsed and shortcut forms use the bracket text itself as the label, and it must pass
        // label_is_valid.
        if (!label_is_valid(bracket, label_end)) {
            return std::nullopt;
        }
        key = normalize_label(m_text.substr(bracket.text_start, label_end - bracket.text_start));
        // The collapsed form also consumes its "[]"; in the shortcut form end stays at pos.
        if (followed_by_bracket && m_text.substr(pos).starts_with("[]")) {
            end = pos + 2;
        }
    }
    // A full reference with an unknown label fails without trying the bracket text.
    const auto found = m_context->references.find(key);
    if (found == m_context->references.end()) {
        return std::nullopt;
    }
    LinkTarget target;
    target.href = store(found->second.destination);
    if (found->second.has_title) {
        target.title = store(found->second.title);
    }
    target.end = end;
    return target;
}

void InlineParser::parse_close_bracket() {
    const std::size_t close_pos = m_pos;
    ++m_pos;
    // A ']' with no open bracket is text.
    if (m_brackets.empty()) {
        append_text(m_text.substr(close_pos, 1));
        return;
    }
    const Bracket bracket = m_brackets.back();
    // An inactive bracket lies before a link that already closed; it cannot start a link, so it
    // and this ']' are text.
    if (!bracket.active) {
        pop_bracket();
        append_text(m_text.substr(close_pos, 1));
        return;
    }
    std::optional<LinkTarget> target;
    // The inline form is tried first, then a reference when it fails or no '(' follows. Example:
    // "[foo](bar" with a definition for foo still links through the shortcut form and leaves
    // "(bar" as text.
    if (m_pos < m_text.size() && m_text[m_pos] == '(') {
        target = parse_inline_link(m_pos);
    }
    if (!target) {
        target = parse_reference_link(m_pos, bracket, close_pos);
    }
    if (!target) {
        // On failure the bracket is popped and its node stays ordinary text.
        pop_bracket();
        append_text(m_text.substr(close_pos, 1));
        return;
    }
    // The '[' node becomes the opener in place, with its text cleared so "[" or "![" is not
    // output. The label keeps the raw text between the brackets.
    Node &opener = m_nodes[static_cast<std::size_t>(bracket.node)];
    opener.kind = bracket.image ? NodeKind::ImageOpen : NodeKind::LinkOpen;
    opener.text = {};
    opener.link = static_cast<int>(m_links.size());
    m_links.push_back(LinkData{target->href,
                               target->title,
                               m_text.substr(bracket.text_start, close_pos - bracket.text_start),
                               {}});
    // The closer is appended at the tail, so everything after the bracket node so far is the
    // link's content. Appending may reallocate m_nodes, so `opener` is not used after this.
    const int closer = append_node(bracket.image ? NodeKind::ImageClose : NodeKind::LinkClose);
    m_nodes[static_cast<std::size_t>(bracket.node)].pair = closer;
    m_nodes[static_cast<std::size_t>(closer)].pair = bracket.node;
    m_nodes[static_cast<std::size_t>(closer)].link =
        m_nodes[static_cast<std::size_t>(bracket.node)].link;
    m_pos = target->end;
    // Emphasis inside the link text is settled now, among the delimiters above the bracket's
    // bottom. process_emphasis then clears them from the stack, so nothing inside pairs with
    // anything outside.
    process_emphasis(bracket.delimiter_bottom);
    pop_bracket();
    // Images may contain links and leave the outer openers active.
    if (bracket.image) {
        return;
    }
    // Links do not contain links: earlier '[' openers die, and bare addresses found inside
    // the text go back to being text.
    for (auto it = m_brackets.rbegin(); it != m_brackets.rend(); ++it) {
        // "![" openers stay active. '[' openers are turned off down to the first one already
        // inactive, since those below it were turned off earlier.
        if (it->image) {
            continue;
        }
        if (!it->active) {
            break;
        }
        it->active = false;
    }
    for (int node = m_nodes[static_cast<std::size_t>(bracket.node)].next;
         node >= 0 && node != closer; node = m_nodes[static_cast<std::size_t>(node)].next) {
        Node &inner = m_nodes[static_cast<std::size_t>(node)];
        // A linkify link inside becomes two empty text nodes around its display text, which
        // flatten then outputs as plain text.
        if ((inner.kind == NodeKind::LinkOpen || inner.kind == NodeKind::LinkClose) &&
            inner.link >= 0 && m_links[static_cast<std::size_t>(inner.link)].markup == "linkify") {
            inner.kind = NodeKind::Text;
            inner.text = {};
        }
    }
}

// ---------------------------------------------------------------------------------------
// Autolinks, raw HTML, entities, math

namespace {

std::size_t scan_uri_autolink(std::string_view text, std::size_t pos) noexcept {
    std::size_t i = pos + 1;
    const std::size_t scheme_start = i;
    if (i >= text.size() || !is_ascii_alpha(text[i])) {
        return 0;
    }
    while (i < text.size() &&
           (is_ascii_alnum(text[i]) || text[i] == '+' || text[i] == '.' || text[i] == '-')) {
        ++i;
    }
    const std::size_t scheme_length = i - scheme_start;
    if (scheme_length < 2 || scheme_length > 32 || i >= text.size() || text[i] != ':') {
        return 0;
    }
    ++i;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '>') {
            return i + 1 - pos;
        }
        if (c <= 0x20 || c == 0x7F || c == '<') {
            return 0;
        }
        ++i;
    }
    return 0;
}

std::size_t scan_email_autolink(std::string_view text, std::size_t pos) noexcept {
    static constexpr std::string_view kLocalExtra = ".!#$%&'*+/=?^_`{|}~-";
    std::size_t i = pos + 1;
    const std::size_t local_start = i;
    while (i < text.size() &&
           (is_ascii_alnum(text[i]) || kLocalExtra.find(text[i]) != std::string_view::npos)) {
        ++i;
    }
    if (i == local_start || i >= text.size() || text[i] != '@') {
        return 0;
    }
    ++i;
    for (;;) {
        const std::size_t label_start = i;
        while (i < text.size() && (is_ascii_alnum(text[i]) || text[i] == '-') &&
               i - label_start < 63) {
            ++i;
        }
        if (i == label_start || text[label_start] == '-' || text[i - 1] == '-') {
            return 0;
        }
        if (i < text.size() && text[i] == '.') {
            ++i;
            continue;
        }
        if (i < text.size() && text[i] == '>') {
            return i + 1 - pos;
        }
        return 0;
    }
}

} // namespace

void InlineParser::parse_angle() {
    const std::size_t uri = scan_uri_autolink(m_text, m_pos);
    // An email form is tried only when the URI form fails.
    const std::size_t email = uri == 0 ? scan_email_autolink(m_text, m_pos) : 0;
    if (uri > 0 || email > 0) {
        const std::size_t length = uri > 0 ? uri : email;
        // The address without its angle brackets.
        const std::string_view address = m_text.substr(m_pos + 1, length - 2);
        // Email addresses get "mailto:" in the href only; the display text comes from the bare
        // address.
        const std::string href = normalize_destination(uri > 0 ? std::string(address)
                                                               : "mailto:" + std::string(address));
        // A rejected destination falls through to raw HTML and then to a literal '<'.
        if (!m_options->destination_filter || destination_allowed(href)) {
            const int open = append_node(NodeKind::LinkOpen);
            m_nodes[static_cast<std::size_t>(open)].link = add_link(store(href));
            m_links[static_cast<std::size_t>(m_nodes[static_cast<std::size_t>(open)].link)].markup =
                "autolink";
            append_node(NodeKind::Text, store(link_display_text(address)));
            const int close = append_node(NodeKind::LinkClose);
            m_nodes[static_cast<std::size_t>(close)].link =
                m_nodes[static_cast<std::size_t>(open)].link;
            m_nodes[static_cast<std::size_t>(open)].pair = close;
            m_nodes[static_cast<std::size_t>(close)].pair = open;
            m_pos += length;
            return;
        }
    }
    if (m_options->raw_html == RawHtml::Allow) {
        // Constructs whose end marker is known to be missing further on are skipped at once.
        const std::string_view rest = m_text.substr(m_pos);
        // Marker kinds: 0 comment, 1 processing instruction, 2 CDATA, 3 declaration. "<!--" is
        // tested before the general "<!" plus letter form.
        int marker = -1;
        if (rest.starts_with("<!--")) {
            marker = 0;
        } else if (rest.starts_with("<?")) {
            marker = 1;
        } else if (rest.starts_with("<![CDATA[")) {
            marker = 2;
        } else if (rest.size() > 2 && rest[1] == '!' && is_ascii_alpha(rest[2])) {
            marker = 3;
        }
        const bool known_missing =
            marker >= 0 &&
            m_html_missing_after[static_cast<std::size_t>(marker)] != std::string_view::npos &&
            m_pos >= m_html_missing_after[static_cast<std::size_t>(marker)];
        const std::size_t length = known_missing ? 0 : scan_inline_html(m_text, m_pos);
        if (length > 0) {
            append_node(NodeKind::Html, m_text.substr(m_pos, length));
            m_pos += length;
            return;
        }
        // The first failing position of each kind is remembered. Later openers of that kind at or
        // after it become text without a scan, so a text with many unclosed "<!--" is not
        // rescanned to its end each time.
        if (marker >= 0 && !known_missing) {
            m_html_missing_after[static_cast<std::size_t>(marker)] = m_pos;
        }
    }
    // Anything else leaves the '<' as text.
    append_text(m_text.substr(m_pos, 1));
    ++m_pos;
}

void InlineParser::parse_entity() {
    std::string decoded;
    // decode_entity reports the bytes it consumed, 0 when no reference starts here.
    const std::size_t used = decode_entity(m_text, m_pos, decoded);
    if (used == 0) {
        append_text(m_text.substr(m_pos, 1));
        ++m_pos;
        return;
    }
    // Decoded characters never pass through the scanners, so they never act as markup. literal
    // keeps the node out of text merging and linkify.
    const int node = append_node(NodeKind::Text, store(decoded));
    m_nodes[static_cast<std::size_t>(node)].literal = true;
    m_pos += used;
}

void InlineParser::parse_dollar() {
    const std::size_t open = m_pos;
    const auto literal = [&] {
        append_text(m_text.substr(open, 1));
        m_pos = open + 1;
    };
    // No math when the option is off, at the end of the text, before "$$", or before whitespace.
    if (!m_options->math || open + 1 >= m_text.size() || m_text[open + 1] == '$' ||
        is_unicode_whitespace(text::decode_utf8(m_text, open + 1).code)) {
        literal();
        return;
    }
    std::size_t close = open + 1;
    std::size_t distance = 1;
    // Looks for the first unescaped '$' on the same line. distance counts UTF-16 units from the
    // opening dollar: each non-continuation byte adds 1, and a four-byte lead (beyond the BMP)
    // adds 2.
    for (;;) {
        while (close < m_text.size() && m_text[close] != '$' && m_text[close] != '\n') {
            const auto byte = static_cast<unsigned char>(m_text[close]);
            if ((byte & 0xC0U) != 0x80U) {
                distance += byte >= 0xF0U ? 2 : 1;
            }
            if (distance > kMaxInlineMathLength) {
                literal();
                return;
            }
            ++close;
        }
        if (close >= m_text.size() || m_text[close] == '\n') {
            literal();
            return;
        }
        // A '$' right after a backslash belongs to the formula. Example: in "$a\$b$" the search
        // passes index 3 and closes at 5 with distance 5.
        if (m_text[close - 1] != '\\') {
            break;
        }
        ++close;
        ++distance;
    }
    // The closing '$' must not follow whitespace or precede a digit. "$5 and $6" stays text
    // because the '$' at 7 follows a space.
    if (distance > kMaxInlineMathLength ||
        is_unicode_whitespace(text::decode_utf8_before(m_text, close).code) ||
        (close + 1 < m_text.size() && is_ascii_digit(m_text[close + 1]))) {
        literal();
        return;
    }
    // The node holds the TeX between the dollars as a view.
    append_node(NodeKind::Math, m_text.substr(open + 1, close - open - 1));
    m_pos = close + 1;
}

void InlineParser::parse_colon() {
    if (m_options->linkify && m_tail >= 0 &&
        m_nodes[static_cast<std::size_t>(m_tail)].kind == NodeKind::Text) {
        Node &last = m_nodes[static_cast<std::size_t>(m_tail)];
        // The scheme must be the end of the text just before, in one piece of the source.
        if (last.text.data() + last.text.size() == m_text.data() + m_pos) {
            // scheme_before gives the length of a scheme at the end of the preceding text, 0 for
            // none.
            const std::size_t scheme = scheme_before(last.text);
            if (scheme > 0) {
                const std::size_t start = m_pos - scheme;
                const std::size_t length = match_scheme_link(m_text, start, m_path_memo);
                // The match must reach beyond "scheme:" itself.
                if (length > scheme + 1) {
                    const std::string_view url = m_text.substr(start, length);
                    const std::string href = normalize_destination(url);
                    if (!m_options->destination_filter || destination_allowed(href)) {
                        // The scheme is trimmed from the preceding text before append_node, which
                        // may reallocate m_nodes and invalidate `last`. If that node's text
                        // becomes empty, flatten skips it.
                        last.text.remove_suffix(scheme);
                        const int open = append_node(NodeKind::LinkOpen);
                        m_nodes[static_cast<std::size_t>(open)].link = add_link(store(href));
                        m_links[static_cast<std::size_t>(
                                    m_nodes[static_cast<std::size_t>(open)].link)]
                            .markup = "linkify";
                        append_node(NodeKind::Text, store(link_display_text(url)));
                        const int close = append_node(NodeKind::LinkClose);
                        m_nodes[static_cast<std::size_t>(close)].link =
                            m_nodes[static_cast<std::size_t>(open)].link;
                        m_nodes[static_cast<std::size_t>(open)].pair = close;
                        m_nodes[static_cast<std::size_t>(close)].pair = open;
                        // Scanning resumes after the URL.
                        m_pos = start + length;
                        return;
                    }
                }
            }
        }
    }
    append_text(m_text.substr(m_pos, 1));
    ++m_pos;
}

// ---------------------------------------------------------------------------------------
// Bare-address links found in plain text after emphasis is settled

void InlineParser::linkify_nodes() {
    // Counts links entered so text inside any link is not linkified.
    int link_depth = 0;
    int node = m_head;
    while (node >= 0) {
        Node &current = m_nodes[static_cast<std::size_t>(node)];
        if (current.kind == NodeKind::LinkOpen) {
            ++link_depth;
        } else if (current.kind == NodeKind::LinkClose) {
            --link_depth;
        }
        if (current.kind != NodeKind::Text || current.literal || link_depth > 0) {
            node = current.next;
            continue;
        }
        // Merge the run of text nodes that are one piece of the source.
        int last = node;
        std::string_view run = current.text;
        for (int next = current.next; next >= 0;
             next = m_nodes[static_cast<std::size_t>(next)].next) {
            const Node &candidate = m_nodes[static_cast<std::size_t>(next)];
            if (candidate.kind != NodeKind::Text || candidate.literal) {
                break;
            }
            // Empty text nodes (used-up delimiters, cleared markers) are absorbed without breaking
            // the run.
            if (candidate.text.empty()) {
                last = next;
                continue;
            }
            if (run.data() + run.size() != candidate.text.data()) {
                break;
            }
            run = std::string_view(run.data(), run.size() + candidate.text.size());
            last = next;
        }
        // What stands before the run decides whether an address may start right at it:
        // an escaped character or entity, or '_' and '~' markup, join it to the word before.
        char32_t before = 0;
        if (current.prev >= 0) {
            const Node &previous = m_nodes[static_cast<std::size_t>(current.prev)];
            if (previous.kind == NodeKind::Text) {
                // A previous text node that could not join the run, such as a literal, counts as a
                // word character.
                before = 'a';
            } else if ((previous.kind == NodeKind::EmOpen || previous.kind == NodeKind::EmClose ||
                        previous.kind == NodeKind::StrongOpen ||
                        previous.kind == NodeKind::StrongClose ||
                        previous.kind == NodeKind::SOpen || previous.kind == NodeKind::SClose) &&
                       !previous.text.empty()) {
                // For emphasis and strikethrough markers, the last marker character is passed on.
                before = static_cast<unsigned char>(previous.text.back());
            }
        }
        // Matches are used in order, each giving offsets into the run, a url and a display text.
        const std::vector<LinkMatch> matches = find_links(run, before);
        if (matches.empty()) {
            node = m_nodes[static_cast<std::size_t>(last)].next;
            continue;
        }
        const int after = m_nodes[static_cast<std::size_t>(last)].next;
        // Rebuild the run as text and link nodes between `node`'s predecessor and `after`.
        current.text = run.substr(0, matches.front().start);
        // The other run nodes are unlinked by pointing `node` straight at `after`; the new nodes
        // are inserted after it.
        current.next = after;
        if (after >= 0) {
            m_nodes[static_cast<std::size_t>(after)].prev = node;
        } else {
            m_tail = node;
        }
        int anchor = node;
        std::size_t consumed = matches.front().start;
        for (const LinkMatch &match : matches) {
            if (match.start > consumed) {
                anchor = insert_after(anchor, NodeKind::Text);
                m_nodes[static_cast<std::size_t>(anchor)].text =
                    run.substr(consumed, match.start - consumed);
            }
            const std::string href = normalize_destination(match.url);
            // A filtered address stays as text.
            if (m_options->destination_filter && !destination_allowed(href)) {
                anchor = insert_after(anchor, NodeKind::Text);
                m_nodes[static_cast<std::size_t>(anchor)].text =
                    run.substr(match.start, match.end - match.start);
                consumed = match.end;
                continue;
            }
            const int open = insert_after(anchor, NodeKind::LinkOpen);
            m_nodes[static_cast<std::size_t>(open)].link = add_link(store(href));
            m_links[static_cast<std::size_t>(m_nodes[static_cast<std::size_t>(open)].link)].markup =
                "linkify";
            const int text = insert_after(open, NodeKind::Text);
            m_nodes[static_cast<std::size_t>(text)].text = store(match.text);
            const int close = insert_after(text, NodeKind::LinkClose);
            m_nodes[static_cast<std::size_t>(close)].link =
                m_nodes[static_cast<std::size_t>(open)].link;
            m_nodes[static_cast<std::size_t>(open)].pair = close;
            m_nodes[static_cast<std::size_t>(close)].pair = open;
            anchor = close;
            consumed = match.end;
        }
        if (consumed < run.size()) {
            anchor = insert_after(anchor, NodeKind::Text);
            m_nodes[static_cast<std::size_t>(anchor)].text = run.substr(consumed);
        }
        // Continues after the rebuilt run, so the inserted nodes are not visited again.
        node = after;
    }
}

// ---------------------------------------------------------------------------------------
// Output

void InlineParser::flush_text(std::pmr::vector<Token> &out, int depth) {
    // A copied run moves into document storage so the token's view outlives m_pending, which is
    // cleared for reuse.
    if (m_pending_owned) {
        m_peak_pending = std::max(m_peak_pending, m_pending.size());
        m_pending_view = store(m_pending);
        m_pending.clear();
        m_pending_owned = false;
    }
    // Empty pending text emits no token.
    if (!m_pending_view.empty()) {
        Token token;
        token.kind = TokenKind::Text;
        token.depth = static_cast<std::uint16_t>(depth);
        token.content = m_pending_view;
        out.push_back(std::move(token));
    }
    m_pending_view = {};
}

namespace {

// Token kind plus nesting: +1 for an opening, -1 for a closing, 0 for a self-contained token.
struct InlineShape {
    TokenKind kind;
    std::int8_t nesting;
};

// Text and any unlisted kind map to Text; flatten handles ImageOpen before calling this.
InlineShape shape_of(NodeKind kind) noexcept {
    switch (kind) {
    case NodeKind::EmOpen:
        return {TokenKind::EmOpen, 1};
    case NodeKind::EmClose:
        return {TokenKind::EmClose, -1};
    case NodeKind::StrongOpen:
        return {TokenKind::StrongOpen, 1};
    case NodeKind::StrongClose:
        return {TokenKind::StrongClose, -1};
    case NodeKind::SOpen:
        return {TokenKind::SOpen, 1};
    case NodeKind::SClose:
        return {TokenKind::SClose, -1};
    case NodeKind::LinkOpen:
        return {TokenKind::LinkOpen, 1};
    case NodeKind::LinkClose:
        return {TokenKind::LinkClose, -1};
    case NodeKind::Softbreak:
        return {TokenKind::Softbreak, 0};
    case NodeKind::Hardbreak:
        return {TokenKind::Hardbreak, 0};
    case NodeKind::Code:
        return {TokenKind::CodeInline, 0};
    case NodeKind::Html:
        return {TokenKind::HtmlInline, 0};
    case NodeKind::Math:
        return {TokenKind::MathInline, 0};
    default:
        return {TokenKind::Text, 0};
    }
}

} // namespace

// Emits tokens for the nodes from `first` up to but not including `last`, where -1 means the end.
// m_nesting counts open constructs across recursive calls.
void InlineParser::flatten(int first, int last, int depth, std::pmr::vector<Token> &out) {
    for (int index = first; index >= 0 && index != last;
         index = m_nodes[static_cast<std::size_t>(index)].next) {
        Node &node = m_nodes[static_cast<std::size_t>(index)];
        const bool opening = node.kind == NodeKind::EmOpen || node.kind == NodeKind::StrongOpen ||
                             node.kind == NodeKind::SOpen || node.kind == NodeKind::LinkOpen ||
                             node.kind == NodeKind::ImageOpen;
        // Example: with nesting_limit 3, an emphasis at m_nesting 0 and one inside it at 1 stay,
        // but a third level at 2 (2 + 1 >= 3) becomes text. Both halves change together, so the
        // close does not lower the depth.
        if (opening && node.pair >= 0 && m_nesting + 1 >= m_options->nesting_limit) {
            // Past the nesting limit a construct keeps its content as text: emphasis shows its
            // markers, links and images just their text.
            Node &pair = m_nodes[static_cast<std::size_t>(node.pair)];
            const bool emphasis =
                node.kind != NodeKind::LinkOpen && node.kind != NodeKind::ImageOpen;
            // Links and images lose their node text; emphasis keeps its marker characters as
            // visible text.
            if (!emphasis) {
                node.text = {};
                pair.text = {};
            }
            node.kind = NodeKind::Text;
            pair.kind = NodeKind::Text;
        }
        if (node.kind == NodeKind::Text) {
            if (node.text.empty()) {
                continue;
            }
            // Text gathers into one pending piece: a view while nodes sit back to back in memory,
            // a copy in m_pending otherwise.
            if (m_pending_owned) {
                m_pending.append(node.text);
            } else if (m_pending_view.empty()) {
                m_pending_view = node.text;
            } else if (m_pending_view.data() + m_pending_view.size() == node.text.data()) {
                m_pending_view = std::string_view(m_pending_view.data(),
                                                  m_pending_view.size() + node.text.size());
            } else {
                m_pending.assign(m_pending_view);
                m_pending.append(node.text);
                m_pending_owned = true;
            }
            continue;
        }
        // Any non-text node ends the pending text.
        flush_text(out, depth);
        if (node.kind == NodeKind::ImageOpen) {
            Token image;
            image.kind = TokenKind::Image;
            image.depth = static_cast<std::uint16_t>(depth);
            const LinkData &target = m_links[static_cast<std::size_t>(node.link)];
            // An image's content is its raw label. Its inner nodes become children at depth 0 with
            // their own final flush, and the loop resumes after the close node.
            image.content = target.label;
            image.attrs.push_back(Attribute{"src", std::string(target.href)});
            if (!target.title.empty()) {
                image.attrs.push_back(Attribute{"title", std::string(target.title)});
            }
            ++m_nesting;
            flatten(node.next, node.pair, 0, image.children);
            flush_text(image.children, 0);
            --m_nesting;
            out.push_back(std::move(image));
            index = node.pair;
            continue;
        }
        const InlineShape shape = shape_of(node.kind);
        // A closing lowers depth before it is emitted, so open and close share a depth; the max
        // keeps the depth from going below 0.
        if (shape.nesting < 0) {
            --depth;
            --m_nesting;
        }
        Token token;
        token.kind = shape.kind;
        token.nesting = shape.nesting;
        token.depth = static_cast<std::uint16_t>(std::max(depth, 0));
        // Code markup is the backtick run, recovered from pair (start) and link (length).
        if (node.kind == NodeKind::Code) {
            token.markup = m_text.substr(static_cast<std::size_t>(node.pair),
                                         static_cast<std::size_t>(node.link));
        } else if (node.kind == NodeKind::Math) {
            token.markup = "$";
        } else if (node.kind == NodeKind::LinkOpen || node.kind == NodeKind::LinkClose) {
            token.markup = m_links[static_cast<std::size_t>(node.link)].markup;
        } else if (shape.nesting != 0) {
            token.markup = node.text;
        }
        if (node.kind == NodeKind::Code || node.kind == NodeKind::Html ||
            node.kind == NodeKind::Math) {
            token.content = node.text;
        }
        if (node.kind == NodeKind::LinkOpen) {
            const LinkData &target = m_links[static_cast<std::size_t>(node.link)];
            token.attrs.push_back(Attribute{"href", std::string(target.href)});
            if (!target.title.empty()) {
                token.attrs.push_back(Attribute{"title", std::string(target.title)});
            }
        }
        out.push_back(std::move(token));
        if (shape.nesting > 0) {
            ++depth;
            ++m_nesting;
        }
    }
    // Only the outermost call flushes at its end; image calls flush their children themselves.
    if (last < 0) {
        flush_text(out, depth);
    }
}

} // namespace inline_detail

namespace {

// The parser a finished parse left behind on this thread, with its buffers: the preview
// re-parses on every edit, and fresh buffers would have their pages faulted in each time.
thread_local std::unique_ptr<inline_detail::InlineParser> t_spare_parser;

} // namespace

// Takes this thread's spare parser when there is one; a second InlineParsing alive at the same
// time on the thread builds a new one.
InlineParsing::InlineParsing(const InlineContext &context) : m_parser(std::move(t_spare_parser)) {
    if (!m_parser) {
        m_parser = std::make_unique<inline_detail::InlineParser>();
    }
    m_parser->bind(context);
    m_linkify = context.options.linkify;
}

// Trims the parser and hands it back as the spare; if another parser is already the spare, the
// assignment destroys that one.
InlineParsing::~InlineParsing() {
    m_parser->release_excess();
    t_spare_parser = std::move(m_parser);
}

void InlineParsing::parse(std::string_view text, int depth, std::pmr::vector<Token> &out) {
    // Text without a character that can start a construct is one text token (table cells,
    // short headings): no parser state to reset. Bare addresses need the full scan.
    if (!m_linkify && std::none_of(text.begin(), text.end(), [](char c) {
            return inline_detail::kSpecial[static_cast<unsigned char>(c)];
        })) {
        // Empty text yields no token.
        if (!text.empty()) {
            Token &token = out.emplace_back();
            token.depth = static_cast<std::uint16_t>(depth);
            token.content = text;
        }
        return;
    }
    // reset clears the state of the previous text before run scans this one.
    m_parser->reset(text);
    m_parser->run(depth, out);
}

} // namespace quorvello::markdown
