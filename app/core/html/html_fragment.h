#pragma once

// An HTML fragment as a small mutable tree: parsed with the standard HTML5
// algorithm in the context of a body element (gumbo does the parsing), copied
// into flat arrays of our own, changed in place, and serialised back with the
// HTML fragment serialisation rules, escaping text and attribute values so the
// output parses to the same tree. Every walk is iterative, so nesting depth
// never touches the stack.
//
// Strings are UTF-8 views into memory the fragment owns.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HtmlFragment
{
public:
    using NodeId = std::uint32_t;
    static constexpr NodeId noNode = ~NodeId(0);

    // Elements deeper than this are parsed as if their start tags were
    // missing. Parsing costs time in proportion to the nesting depth for every
    // tag, so without a limit hostile nesting would make it quadratic; browsers
    // flatten the tree at a similar depth.
    static constexpr int maxNestingDepth = 256;

    enum class Kind : std::uint8_t
    {
        Root,
        Element,
        Text,
        Comment
    };
    enum class Namespace : std::uint8_t
    {
        Html,
        Svg,
        MathMl
    };
    enum class AttributeNamespace : std::uint8_t
    {
        None,
        XLink,
        Xml,
        Xmlns
    };

    struct Attribute
    {
        std::string_view name; // local name, lower case (SVG and MathML names adjusted)
        std::string_view value;
        AttributeNamespace ns = AttributeNamespace::None;
        bool removed = false;
    };

    struct Node
    {
        Kind kind = Kind::Root;
        Namespace ns = Namespace::Html;
        std::string_view name; // elements: tag name (HTML lower case, SVG adjusted case)
        std::string_view text; // text and comments: the character data
        NodeId parent = noNode;
        NodeId firstChild = noNode;
        NodeId lastChild = noNode;
        NodeId previous = noNode;
        NodeId next = noNode;
        std::uint32_t firstAttribute = 0;
        std::uint32_t attributeCount = 0;
    };

    HtmlFragment();
    ~HtmlFragment();
    HtmlFragment(HtmlFragment &&) noexcept;
    HtmlFragment &operator=(HtmlFragment &&) noexcept;

    enum class Limits : std::uint8_t
    {
        Applied, // depth and attribute limits, style and iframe text skipped
        None,    // none of these (for comparisons in tests; slow on hostile input)
    };

    // Parses UTF-8 text (invalid sequences read as U+FFFD) as the children of a
    // body element. Tags of html, head, body and frameset elements, which
    // stand for nothing there, are left out.
    static HtmlFragment parse(std::string_view utf8, Limits limits = Limits::Applied);

    // Whether parsing dropped tags to stay within the limits.
    bool limitsReached() const { return _limitsReached; }

    NodeId root() const { return 0; }
    const Node &node(NodeId id) const { return _nodes[id]; }
    std::size_t nodeCount() const { return _nodes.size(); }

    // The attributes of an element, removed ones included (see Attribute::removed).
    Attribute *attributesBegin(NodeId element) { return _attributes.data() + _nodes[element].firstAttribute; }
    Attribute *attributesEnd(NodeId element)
    {
        return attributesBegin(element) + _nodes[element].attributeCount;
    }
    const Attribute *attributesBegin(NodeId element) const
    {
        return _attributes.data() + _nodes[element].firstAttribute;
    }
    const Attribute *attributesEnd(NodeId element) const
    {
        return attributesBegin(element) + _nodes[element].attributeCount;
    }
    // The present attribute with this local name and namespace, or null.
    Attribute *attribute(
        NodeId element, std::string_view name, AttributeNamespace ns = AttributeNamespace::None);
    const Attribute *attribute(
        NodeId element, std::string_view name, AttributeNamespace ns = AttributeNamespace::None) const;
    // Adds the attribute, or replaces the value of the present one.
    void setAttribute(NodeId element, std::string_view name, std::string value);
    // Replaces an attribute's value with text the fragment keeps.
    void setValue(Attribute &attribute, std::string value);

    // Unlinks a node (and with it everything inside) from its parent.
    void remove(NodeId id);

    // The node after this one in document order, not looking inside it.
    NodeId nextSkippingChildren(NodeId id) const;
    // The node after this one in document order (its first child, if any).
    NodeId nextInDocumentOrder(NodeId id) const
    {
        return _nodes[id].firstChild != noNode ? _nodes[id].firstChild : nextSkippingChildren(id);
    }

    // The fragment serialised as HTML: the top-level nodes one after the other.
    std::string serialize() const;

    // Qualified attribute name as serialised ("xlink:href", "xmlns", "class").
    static std::string qualifiedName(const Attribute &attribute);

private:
    struct Storage;
    NodeId _append(NodeId parent, Node node);
    // One parse; with shortenText, nothing when the input turns out to mimic
    // the parser's text placeholders (it is then parsed again without them).
    static std::optional<HtmlFragment> _parse(std::string_view utf8, Limits limits, bool shortenText);

    std::vector<Node> _nodes;
    std::vector<Attribute> _attributes;
    std::unique_ptr<Storage> _storage; // the parser's memory and the texts set later
    bool _limitsReached = false;
};
