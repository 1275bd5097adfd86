#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <vector>

// One attribute of an element, its name as the parser gave it.
struct THtmlAttribute
{
    QString Name;
    QString Value;
};

// A node of an HTML document: the document itself, an element, a run of
// text, a comment or the doctype. Elements carry the operations document
// translation uses, with the meanings a browser gives them. A node owns its
// children; trees of any depth are walked and freed without recursion.
class THtmlNode
{
public:
    enum class TKind
    {
        Document,
        Element,
        Text,
        Comment,
        Doctype,
    };
    enum class TNamespace
    {
        Html,
        Svg,
        MathMl,
    };

    THtmlNode(TKind kind, QString name = QString(), TNamespace ns = TNamespace::Html);
    ~THtmlNode();
    THtmlNode(const THtmlNode &) = delete;
    THtmlNode &operator=(const THtmlNode &) = delete;

    TKind Kind() const { return FKind; }
    bool IsElement() const { return FKind == TKind::Element; }
    TNamespace Namespace() const { return FNamespace; }
    // The local name as written out: lower case for HTML elements.
    const QString &LocalName() const { return FName; }
    // The tag name as browsers report it: upper case for HTML elements.
    QString TagName() const;
    // Whether this is the HTML element of that lower-case name.
    bool Is(QStringView localName) const;
    THtmlNode *Parent() const { return FParent; }

    // Text and comment nodes: their data; the doctype: its name and
    // identifiers as written after "<!DOCTYPE ".
    const QString &Data() const { return FData; }
    void SetData(QString data) { FData = std::move(data); }

    const QList<THtmlAttribute> &Attributes() const { return FAttributes; }
    bool HasAttribute(QStringView name) const;
    QString Attribute(QStringView name) const;
    void SetAttribute(const QString &name, const QString &value);
    // An attribute as the parser gives it, after any of the same name.
    void AddParsedAttribute(const QString &name, const QString &value);

    const std::vector<std::unique_ptr<THtmlNode>> &Children() const { return FChildren; }
    // The child elements, in order; text and comments are left out.
    QList<THtmlNode *> ChildElements() const;
    THtmlNode *AppendChild(std::unique_ptr<THtmlNode> child);
    // Replaces the children from first up to (not including) last by nodes.
    void ReplaceChildren(qsizetype first, qsizetype last, std::vector<std::unique_ptr<THtmlNode>> nodes);
    std::vector<std::unique_ptr<THtmlNode>> TakeChildren();
    // The first descendant element of that lower-case HTML name, depth first.
    THtmlNode *FindElement(QStringView localName) const;

    // The markup of the node itself and of its content, by the HTML fragment
    // serialisation rules.
    QString OuterHtml() const;
    QString InnerHtml() const;
    // The content parsed as a fragment in this element's context.
    void SetInnerHtml(const QString &html);

    // The text as a browser renders it, as far as it is known without
    // layout: block elements and line breaks break lines, white space
    // collapses outside preformatted elements, hidden content (head, script,
    // style, template, noscript) adds nothing. An element that is itself
    // hidden gives its text content.
    QString InnerText() const;
    QString OuterText() const { return InnerText(); }
    // The content becomes that text; its line breaks become BR elements.
    void SetInnerText(const QString &text);

    // An INPUT element's value.
    QString Value() const { return Attribute(u"value"); }
    void SetValue(const QString &value) { SetAttribute(QStringLiteral("value"), value); }

private:
    TKind FKind;
    TNamespace FNamespace;
    QString FName;
    QString FData;
    QList<THtmlAttribute> FAttributes;
    THtmlNode *FParent = nullptr;
    std::vector<std::unique_ptr<THtmlNode>> FChildren;
};

// The bounds the parser keeps, as browsers keep bounds of their own: the
// attributes a tag keeps, and how deep elements nest.
inline constexpr int MaxHtmlAttributes = 128;
inline constexpr int MaxHtmlDepth = 512;

// What markup past those bounds lost on its way to the parser.
struct THtmlLeftOut
{
    int Tags = 0; // start tags of elements opened deeper than MaxHtmlDepth; their content is kept
    int Attributes = 0; // attributes after the first MaxHtmlAttributes of a start tag
    bool Any() const { return Tags > 0 || Attributes > 0; }
};

// An HTML document held in memory: parsed from markup as a browser parses
// it, written out again by the serialisation rules. The work copy of
// document translation, with or without a window.
class THtmlDocument
{
public:
    // Parses markup of any kind; broken markup is mended as browsers mend it,
    // and markup past the bounds of BoundedMarkup is left out.
    explicit THtmlDocument(const QString &html = QString());

    // What the markup lost to the bounds of BoundedMarkup.
    const THtmlLeftOut &LeftOut() const { return FLeftOut; }

    THtmlNode *Root() const { return FRoot.get(); }
    THtmlNode *DocumentElement() const;
    THtmlNode *Head() const;
    THtmlNode *Body() const;

    // The markup from <html> to </html>.
    QString Html() const;
    // The whole document, the doctype first.
    QString Serialize() const;
    // Declares the character set in the head: the charset of every META that
    // declares one, or a new META when none does.
    void SetCharset(const QString &charset);

    // Nodes of markup parsed as a fragment in the context of an element.
    static std::vector<std::unique_ptr<THtmlNode>> ParseFragment(
        const QString &html, const THtmlNode &context);

private:
    std::unique_ptr<THtmlNode> FRoot;
    THtmlLeftOut FLeftOut;
};

// What was left out, in plain English naming the bounds; empty when nothing was.
QString LeftOutText(const THtmlLeftOut &leftOut);

// Markup (UTF-8) as the parser takes it: the attributes of a tag after its
// first 128, and the tags of elements opened deeper than 512, are left out,
// so that no markup takes the parser more than linear time. Markup within
// those bounds comes back as it is. leftOut, when given, counts what went.
QByteArray BoundedMarkup(const QByteArray &utf8, THtmlLeftOut *leftOut = nullptr);

// Text as markup shows it: &, <, > and the no-break space escaped.
QString EscapeHtmlText(QStringView text);
