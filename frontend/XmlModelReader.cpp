/*
 * Reads an XML model document through a libxml2 text reader and passes its declarations,
 * templates, locations, edges, charts, system and queries to an AbstractBuilder, sending embedded
 * text to parseModelFragment. readXmlBuffer and readXmlFile create the reader and hand it to an
 * XMLReader, whose readDocument visits the sections in a fixed order; each section reader moves
 * forward to its element with findElement. advance keeps a stack of levels recording which element
 * codes were opened and how many of each, and elementPath turns that stack into the positional
 * paths that builder messages are tied to. The ids map links XML ids of locations, branchpoints
 * and instance lines to names, so that later init, source, target and anchor references resolve. A
 * TypeException from the builder is reported and reading goes on, while a runtime_error for
 * missing structure ends the whole read. xpathText separately evaluates one XPath expression over
 * a complete document.
 */
#include "frontend/XmlModelReader.h"

#include "frontend/parser/Parser.h"
#include "model/TypeException.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace Mavo {

namespace {

// Element codes. The numbering decides nothing but the path steps below; 23 is unused.
enum element_code_t : int32_t {
    // Each code indexes pathStep's table and the per-level counts used by elementPath;
    // UNRECOGNIZED stands for every tag name codeOfName does not know.
    NTA = 0,
    IMPORTS = 1,
    DECLARATION = 2,
    TEMPLATE = 3,
    INSTANTIATION = 4,
    SYSTEM = 5,
    NAME = 6,
    PARAMETER = 7,
    LOCATION = 8,
    INIT = 9,
    TRANSITION = 10,
    URGENT = 11,
    COMMITTED = 12,
    BRANCHPOINT = 13,
    SOURCE = 14,
    TARGET = 15,
    LABEL = 16,
    NAIL = 17,
    UNRECOGNIZED = 18,
    PROJECT = 19,
    LSC = 20,
    TYPE = 21,
    MODE = 22,
    YLOCCOORD = 24,
    LSCLOCATION = 25,
    PRECHART = 26,
    INSTANCE = 27,
    TEMPERATURE = 28,
    MESSAGE = 29,
    CONDITION = 30,
    UPDATE = 31,
    ANCHOR = 32,
    SBML = 33,
    QUERIES = 34,
    QUERY = 35,
    FORMULA = 36,
    COMMENT = 37
};

// libxml2 reader node types.
constexpr int NODE_ELEMENT = 1;
constexpr int NODE_TEXT = 3;
constexpr int NODE_CDATA = 4;
constexpr int NODE_ENTITY_REFERENCE = 5;
constexpr int NODE_PROCESSING_INSTRUCTION = 7;
constexpr int NODE_COMMENT = 8;
constexpr int NODE_WHITESPACE = 13;
constexpr int NODE_SIGNIFICANT_WHITESPACE = 14;
// End tags are where advance pops a level, and where findElement and atEndOf compare depths with
// their bounds.
constexpr int NODE_END_ELEMENT = 15;

// Entity expansion stays under libxml2's default limits (no XML_PARSE_HUGE), nothing is
// fetched over the network, and without XML_PARSE_NOENT / XML_PARSE_DTDLOAD neither
// external entities nor external DTDs are loaded. libxml2 prints nothing: what it
// cannot read ends the reading with an exception.
constexpr int QUIET = XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
// Only the file reader drops ignorable blank text with XML_PARSE_NOBLANKS; a buffer keeps it, so
// elementText and queryText may meet whitespace nodes there. XML_PARSE_RECOVER lets libxml2 go on
// past malformed markup, and NOCDATA hands CDATA sections over as plain text nodes.
constexpr int BUFFER_OPTIONS = XML_PARSE_RECOVER | XML_PARSE_NOCDATA | XML_PARSE_NONET | QUIET;
constexpr int FILE_OPTIONS = XML_PARSE_RECOVER | XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA | XML_PARSE_NONET | QUIET;

// Matching is exact and case-sensitive, so "Template" maps to UNRECOGNIZED, as does a null name.
int32_t codeOfName(const char* name)
{
    // Built once on the first call; the keys view string literals, so the string_views stay valid
    // for the program's life.
    static const std::unordered_map<std::string_view, int32_t> codes{
        {"nta", NTA},
        {"imports", IMPORTS},
        {"declaration", DECLARATION},
        {"template", TEMPLATE},
        {"instantiation", INSTANTIATION},
        {"system", SYSTEM},
        {"name", NAME},
        {"parameter", PARAMETER},
        {"location", LOCATION},
        {"init", INIT},
        {"transition", TRANSITION},
        {"urgent", URGENT},
        {"committed", COMMITTED},
        {"branchpoint", BRANCHPOINT},
        {"source", SOURCE},
        {"target", TARGET},
        {"label", LABEL},
        {"nail", NAIL},
        {"project", PROJECT},
        {"lsc", LSC},
        {"type", TYPE},
        {"mode", MODE},
        {"yloccoord", YLOCCOORD},
        {"lsclocation", LSCLOCATION},
        {"prechart", PRECHART},
        {"instance", INSTANCE},
        {"temperature", TEMPERATURE},
        {"message", MESSAGE},
        {"condition", CONDITION},
        {"update", UPDATE},
        {"anchor", ANCHOR},
        {"sbml", SBML},
        {"queries", QUERIES},
        {"query", QUERY},
        {"formula", FORMULA},
        {"comment", COMMENT},
    };
    if (name == nullptr) {
        return UNRECOGNIZED;
    }
    const auto found = codes.find(name);
    return found == codes.end() ? UNRECOGNIZED : found->second;
}

// The path step of a known code; a step ending in "[" takes the sibling index.
const char* pathStep(int32_t code)
{
    // Indexed directly by code, so callers must pass 0 to 36 other than 23, which elementPath
    // checks; UNRECOGNIZED gets an empty step and 23 a null pointer.
    static const char* const steps[] = {
        "/nta",          "/imports",       "/declaration",  "/template[",   "/instantiation",
        "/system",       "/name",          "/parameter",    "/location[",   "/init",
        "/transition[",  "/urgent",        "/committed",    "/branchpoint[", "/source",
        "/target",       "/label[",        "/nail[",        "",             "/project",
        "/lscTemplate[", "/type",          "/mode",         nullptr,        "/ylocoord[",
        "/lsclocation",  "/prechart",      "/instance[",    "/temperature[", "/message[",
        "/condition[",   "/update[",       "/anchor[",      "/sbml[",       "/queries",
        "/query[",       "/formula",
    };
    return steps[code];
}

// The six ASCII blanks, tested directly so the result does not depend on the current locale.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text)
{
    // Works on the view without copying; an all-blank input ends as an empty view.
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A letter or underscore first, then letters, digits, _, # and $: "x1" and "a$b" pass, while "1x"
// and an empty text fail.
bool isIdentifier(std::string_view text)
{
    if (text.empty() || !(isAsciiLetter(text[0]) || text[0] == '_')) {
        return false;
    }
    for (const char c : text.substr(1)) {
        if (!(isAsciiLetter(c) || isAsciiDigit(c) || c == '_' || c == '#' || c == '$')) {
            return false;
        }
    }
    return true;
}

// The form in which the builder declares an instance line: the name is read raw (it may
// be laid out over several lines), but messages, conditions and updates refer to the
// line by the name the builder gave it, which has no surrounding blanks and none next
// to the brackets and commas of an argument list.
std::string normalisedInstanceName(std::string_view raw)
{
    // Blank runs collapse to one space between two ordinary characters and vanish next to brackets
    // and commas: "  P ( 1 ,\n 2 ) " gives "P(1,2)", and "a   b" gives "a b".
    const std::string_view text = trimmed(raw);
    const auto tight = [](char c) { return c == '(' || c == ')' || c == ',' || c == '[' || c == ']'; };
    std::string out;
    out.reserve(text.size());
    bool pendingBlank = false;
    for (const char c : text) {
        if (isBlank(c)) {
            pendingBlank = true;
            continue;
        }
        // A pending blank turns into a space only when the next kept character arrives, and only
        // if neither it nor the previous output character is a bracket or comma.
        if (pendingBlank && !tight(c) && !out.empty() && !tight(out.back())) {
            out += ' ';
        }
        pendingBlank = false;
        out += c;
    }
    return out;
}

// Compares byte by byte through tolower; the unsigned char cast keeps bytes above 127 from
// reaching tolower as negative values, which it does not accept.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Takes ownership of a string libxml2 allocated for the caller and frees it after copying, so it
// must never be given the reader's const values, which the reader still owns. A null input yields
// an empty string.
std::string copyOfXmlText(xmlChar* text)
{
    if (text == nullptr) {
        return {};
    }
    std::string copy(reinterpret_cast<const char*>(text));
    xmlFree(text);
    return copy;
}

// Maps a label's kind attribute to the parser part its text is parsed as; an unknown or missing
// kind gives -1, and readLabel then leaves the label's text unparsed.
int32_t partOfEdgeLabel(const std::string& kind)
{
    static const std::unordered_map<std::string_view, int32_t> parts{
        {"invariant", PART_INVARIANT},   {"select", PART_SELECT},     {"guard", PART_GUARD},
        {"synchronisation", PART_SYNC},  {"assignment", PART_ASSIGN}, {"probability", PART_PROBABILITY},
        {"message", PART_MESSAGE},       {"update", PART_UPDATE},     {"condition", PART_CONDITION},
    };
    const auto found = parts.find(kind);
    return found == parts.end() ? -1 : found->second;
}

// Reads a whole document and releases the libxml2 reader on every way out.
int readWith(xmlTextReaderPtr reader, AbstractBuilder& builder, bool newSyntax)
{
    // A null reader means libxml2 could not create one and gives -1. Otherwise the XMLReader owns
    // the reader and its destructor frees it whether readDocument returns or throws, so exceptions
    // reach the caller and 0 is returned only after a complete read.
    if (reader == nullptr) {
        return -1;
    }
    XMLReader xmlReader(reader, builder, newSyntax);
    xmlReader.readDocument();
    return 0;
}

} // namespace

int readXmlBuffer(const char* text, AbstractBuilder& builder, bool newSyntax)
{
    // text must be NUL-terminated. libxml2 takes the length as an int, so a buffer longer than
    // INT_MAX is refused with -1 instead of being passed a wrapped length.
    const std::size_t length = std::strlen(text);
    if (length > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return -1;
    }
    // The empty base URL and null encoding leave libxml2 to detect the encoding from the content.
    return readWith(xmlReaderForMemory(text, static_cast<int>(length), "", nullptr, BUFFER_OPTIONS), builder,
                    newSyntax);
}

int readXmlFile(const char* fileName, AbstractBuilder& builder, bool newSyntax)
{
    return readWith(xmlReaderForFile(fileName, nullptr, FILE_OPTIONS), builder, newSyntax);
}

std::string xpathText(const std::string& xml, const std::string& expression)
{
    // Parses the whole string into a tree without XML_PARSE_RECOVER, so malformed input yields no
    // document. Any failure, a result that is not a node set, or no match gives an empty string,
    // the same as a match without text.
    if (xml.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return {};
    }
    const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "", nullptr, XML_PARSE_NONET | QUIET),
        &xmlFreeDoc);
    if (!document) {
        return {};
    }
    const std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(
        xmlXPathNewContext(document.get()), &xmlXPathFreeContext);
    if (!context) {
        return {};
    }
    const std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), context.get()),
        &xmlXPathFreeObject);
    if (!result || result->type != XPATH_NODESET || result->nodesetval == nullptr ||
        result->nodesetval->nodeNr == 0) {
        return {};
    }
    const xmlNodePtr node = result->nodesetval->nodeTab[0];
    // Only the first selected node is used; its child text is joined with entity references
    // replaced (inLine 1), and the unique_ptrs free the document, context and result on every
    // return.
    return copyOfXmlText(xmlNodeListGetString(document.get(), node->children, 1));
}

XMLReader::XMLReader(_xmlTextReader* reader, AbstractBuilder& builder, bool newSyntax)
    : reader(reader), builder(builder), newSyntax(newSyntax)
{
    // The base level collects the document's top-level elements, so advance still has a level to
    // compare against when the root closes.
    levels.emplace_back();
    try {
        // If the first read throws, no destructor runs for the half-built object, so the reader is
        // freed here before rethrowing.
        advance();
    } catch (...) {
        xmlFreeTextReader(reader);
        throw;
    }
}

XMLReader::~XMLReader() { xmlFreeTextReader(reader); }

int XMLReader::nodeType() const { return xmlTextReaderNodeType(reader); }

bool XMLReader::isEmptyElement() const { return xmlTextReaderIsEmptyElement(reader) == 1; }

// Uses the local name, so a namespace prefix is ignored; on an end tag this gives the code of the
// element being closed.
int32_t XMLReader::currentCode() const
{
    return codeOfName(reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader)));
}

bool XMLReader::atEndOf(std::size_t elementDepth) const
{
    // Lets system and query reading skip whatever is left inside them until their own end tag.
    return nodeType() == NODE_END_ELEMENT && depth() == elementDepth;
}

std::optional<std::string> XMLReader::attribute(const char* name) const
{
    // Reads from the current node, so callers fetch attributes before advance moves off the
    // element; an absent attribute is nullopt, unlike an empty value.
    xmlChar* value = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) {
        return std::nullopt;
    }
    return copyOfXmlText(value);
}

void XMLReader::advance()
{
    // Keeps levels in step with the reader: each opened element is added to its parent's level and
    // gets a fresh level, and leaving it (its end tag, or an empty element, which has none) pops
    // that level. For <nta><declaration/></nta>: nta adds NTA to the base level and pushes;
    // declaration adds DECLARATION and pushes; leaving it pops and finds DECLARATION last; nta's
    // end tag pops and finds NTA last in the base level.
    const int type = nodeType();
    if (type == NODE_END_ELEMENT || (type == NODE_ELEMENT && isEmptyElement())) {
        levels.pop_back();
        // The element being closed must be the one opened last at the level above; otherwise, or
        // when more levels close than were opened, reading stops.
        if (levels.empty() || levels.back().last != currentCode()) {
            throw std::runtime_error("Invalid nesting in XML document");
        }
    }
    // xmlTextReaderRead gives 0 at the end of input and -1 on an error; both end the read with an
    // exception.
    if (xmlTextReaderRead(reader) != 1) {
        throw std::runtime_error("Unexpected end of XML document");
    }
    if (nodeType() == NODE_ELEMENT) {
        levels.back().add(currentCode());
        levels.emplace_back();
    }
}

// Bounded by the root, so every section search stops at the root's end tag; rootDepth is set by
// readDocument.
bool XMLReader::findElement(int32_t code, bool skipEmpty) { return findElement(code, skipEmpty, rootDepth); }

// Searches never move past the end of the element at boundDepth: past the root's end
// there is nothing left to read, and libxml2 would report the end of the input.
bool XMLReader::findElement(int32_t code, bool skipEmpty, std::size_t boundDepth)
{
    // Skips text, comments and end tags below the bound. A known element of another code stops the
    // search where it stands, so sections must come in the order the readers ask for them.
    // Unrecognized elements are warned about and entered, their children searched like any others;
    // an empty element of the sought code is passed over when skipEmpty is set.
    while (true) {
        const int type = nodeType();
        if (type == NODE_END_ELEMENT) {
            if (depth() <= boundDepth) {
                return false;
            }
            advance();
            continue;
        }
        if (type != NODE_ELEMENT) {
            advance();
            continue;
        }
        const int32_t found = currentCode();
        // Returning without advancing leaves that element for whichever reader asks for it next.
        if (found != code && found != UNRECOGNIZED) {
            return false;
        }
        const bool empty = isEmptyElement();
        if (found == code && !(skipEmpty && empty)) {
            return true;
        }
        // Advancing off an empty element at or above the bound would leave the bounded range, so
        // the search ends instead.
        if (empty && depth() <= boundDepth) {
            return false;
        }
        if (found == UNRECOGNIZED) {
            // currentPath stops short of the unrecognized element, so its own name is appended to
            // place the warning on it.
            const std::string name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader));
            note(currentPath() + "/" + name);
            builder.emitWarning("Unrecognized tag " + name);
        }
        advance();
    }
}

std::string XMLReader::elementPath(int32_t stopCode) const
{
    // Builds the path from the outermost level inward, one step per level's last-opened code,
    // stopping at the first level with nothing added yet or after the step for stopCode. A step
    // ending in "[" takes that level's count for the code: if the level holding a location counts
    // 2 locations, the step reads /location[2].
    std::string path;
    for (const level_t& level : levels) {
        if (level.empty()) {
            break;
        }
        const int32_t code = level.last;
        // Codes outside the step table, or 23 with its null entry, cannot become a step, so such a
        // level raises logic_error.
        if (code > FORMULA || code == 23 || code < 0) {
            throw std::logic_error("XPath is corrupted");
        }
        // Unrecognized elements add no step, so a known element inside one gets the path of its
        // known ancestors.
        if (code != UNRECOGNIZED) {
            const char* step = pathStep(code);
            path += step;
            if (path.back() == '[') {
                path += std::to_string(level.counts[static_cast<std::size_t>(code)]);
                path += ']';
            }
        }
        if (code == stopCode) {
            break;
        }
    }
    return path;
}

// Ends at the first unrecognized element on the way down, so a text inside one gets the
// path of the known element around it.
std::string XMLReader::currentPath() const { return elementPath(UNRECOGNIZED); }

void XMLReader::note(const std::string& path)
{
    // Starts a builder fragment at path and advances its position by one, so what the builder
    // reports next carries that element's path rather than that of the last text parsed.
    beginFragment(builder, path);
    advancePosition(builder, 1);
}

// The message goes through a "%s" format, so a % inside it is printed as written.
void XMLReader::reportError(const std::string& message) { builder.handleError("%s", message.c_str()); }

bool XMLReader::enter()
{
    // Asks before moving: afterwards the reader stands on the first child or, for an empty
    // element, on whatever follows it.
    const bool hasContent = !isEmptyElement();
    advance();
    return hasContent;
}

// Every text child of the element counts, also those behind a comment or a processing
// instruction; blanks alone are no text. The reader is left on the first node that is
// not a text (a child element or the element's end tag). A comment keeps its line
// breaks so that later lines keep their numbers.
std::optional<std::string> XMLReader::elementText(bool hasContent)
{
    // Without content no text node can follow, and reading on would take nodes from after the
    // element.
    if (!hasContent) {
        return std::nullopt;
    }
    std::string text;
    bool anyText = false;
    while (true) {
        const int type = nodeType();
        if (type == NODE_TEXT || type == NODE_CDATA) {
            anyText = true;
        } else if (type == NODE_COMMENT) {
            const char* comment = reinterpret_cast<const char*>(xmlTextReaderConstValue(reader));
            for (const char* c = comment; c != nullptr && *c != '\0'; ++c) {
                if (*c == '\n') {
                    text += '\n';
                }
            }
            advance();
            continue;
        } else if (type != NODE_WHITESPACE && type != NODE_SIGNIFICANT_WHITESPACE &&
                   type != NODE_PROCESSING_INSTRUCTION && type != NODE_ENTITY_REFERENCE) {
            break;
        }
        // Processing instructions and entity-reference nodes are passed without adding anything to
        // the text.
        if (type != NODE_PROCESSING_INSTRUCTION && type != NODE_ENTITY_REFERENCE) {
            const xmlChar* value = xmlTextReaderConstValue(reader);
            if (value != nullptr) {
                text += reinterpret_cast<const char*>(value);
            }
        }
        advance();
    }
    if (!anyText) {
        return std::nullopt;
    }
    return text;
}

int32_t XMLReader::parseElementText(bool hasContent, int32_t part)
{
    // The path is captured before elementText moves the reader, so the fragment is placed at this
    // element. -1 means no text; otherwise parseModelFragment's result is returned, which
    // readLocation treats as success only when it is 0.
    const std::string path = currentPath();
    const std::optional<std::string> text = elementText(hasContent);
    if (!text) {
        return -1;
    }
    return parseModelFragment(text->c_str(), builder, newSyntax, part, path);
}

std::string XMLReader::readText(bool hasContent, bool raw)
{
    // raw keeps the text exactly as written; otherwise it is trimmed and must be an identifier.
    // Either form is rejected when isKeyword reports it under SYNTAX_OLD | SYNTAX_PROPERTY, and
    // every rejection is reported and yields an empty string, the same as no text.
    const std::string path = currentPath();
    const std::optional<std::string> text = elementText(hasContent);
    if (!text) {
        return {};
    }
    beginFragment(builder, path);
    // The fragment's position spans the text's length, capped at INT32_MAX to fit the builder's
    // int32_t.
    advancePosition(builder, static_cast<int32_t>(std::min<std::size_t>(text->size(), INT32_MAX)));
    std::string result = raw ? *text : std::string(trimmed(*text));
    if (!raw) {
        if (result.empty()) {
            reportError("Identifier expected");
            return {};
        }
        if (!isIdentifier(result)) {
            reportError("Invalid identifier");
            return {};
        }
    }
    if (isKeyword(result.c_str(), SYNTAX_OLD | SYNTAX_PROPERTY)) {
        reportError("$Keywords_are_not_allowed_here");
        return {};
    }
    return result;
}

// A location number is a whole decimal int; anything else (garbage, a value out of
// range) counts as missing instead of being read as some other number.
int32_t XMLReader::readNumber()
{
    // Unlike the other text readers it enters the element itself, so callers call it while
    // standing on the element.
    const bool hasContent = enter();
    const std::string path = currentPath();
    const std::optional<std::string> text = elementText(hasContent);
    if (!text) {
        return -1;
    }
    beginFragment(builder, path);
    advancePosition(builder, static_cast<int32_t>(std::min<std::size_t>(text->size(), INT32_MAX)));
    const std::string_view digits = trimmed(*text);
    int32_t value = 0;
    // Only the whole trimmed text may be digits: " 12 " gives 12 and "-3" gives -3, while "12a",
    // "+5" and a value beyond int32_t (result_out_of_range) all give -1.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        return -1;
    }
    return value;
}

std::string XMLReader::readName(bool required)
{
    // required also serves as readText's raw flag: a required instance-line name may hold spaces
    // and an argument list, while an optional name must be one identifier. An absent, empty or
    // rejected name is an empty string, and only a required one reports that, possibly after
    // readText has reported why.
    std::string name;
    if (findElement(NAME, true)) {
        name = readText(enter(), required);
    }
    if (required && name.empty()) {
        reportError("$Instance_name_is_required");
    }
    return name;
}

std::string XMLReader::lookupId(const std::optional<std::string>& id) const
{
    // An absent attribute and an unknown id both throw runtime_error, which the TypeException
    // handlers of the section readers do not catch, so the whole read ends; ids must be defined
    // earlier in the document than they are used.
    if (!id) {
        throw std::runtime_error("Missing reference");
    }
    const auto found = ids.find(*id);
    if (found == ids.end()) {
        throw std::runtime_error("Missing reference");
    }
    return found->second;
}

std::string XMLReader::readReference(const char* attributeName)
{
    // The attribute is read before advance leaves the referring element.
    std::string name = lookupId(attribute(attributeName));
    advance();
    return name;
}

void XMLReader::readDocument()
{
    // If the root is project, the nta search stops at it without moving, so the project search
    // sees the same element.
    if (findElement(NTA, true)) {
        rootIsNta = true;
    } else if (findElement(PROJECT, true)) {
        rootIsNta = false;
    } else {
        throw std::runtime_error("Missing nta or project element");
    }
    // Later section searches are bounded by this depth. Because a known element out of place stops
    // each search, a declaration placed after the templates ends both template loops and the
    // instantiation search, and readSystem then reports a missing system tag.
    rootDepth = depth();
    advance();

    if (findElement(DECLARATION, true)) {
        parseElementText(enter(), PART_DECLARATION);
    }
    while (readTemplate()) {
    }
    while (readLscTemplate()) {
    }
    // Unlike the declaration, an empty instantiation is not skipped; it is parsed as empty text.
    if (findElement(INSTANTIATION, false)) {
        const bool hasContent = enter();
        const std::string path = currentPath();
        const std::optional<std::string> text = elementText(hasContent);
        parseModelFragment(text ? text->c_str() : "", builder, newSyntax, PART_INST, path);
    }
    readSystem();
    readQueries();
    // done is reached only when no exception has ended the read.
    builder.done();
}

bool XMLReader::readTemplate()
{
    if (!findElement(TEMPLATE, true)) {
        return false;
    }
    // The path is taken while the template is current, before advance enters it. The template's
    // end tag is left for the next search, which passes end tags below the root.
    const std::string path = elementPath(TEMPLATE);
    advance();
    try {
        // Parts are read in a fixed order: name, parameters, then procBegin, declaration,
        // locations, branchpoints, initial location, transitions and procEnd, so parameters are
        // parsed before the process begins.
        const std::string name = readName(false);
        if (findElement(PARAMETER, true)) {
            parseElementText(enter(), PART_PARAMETERS);
        }
        note(path);
        builder.procBegin(name.c_str(), true, "", "");
        if (findElement(DECLARATION, true)) {
            parseElementText(enter(), PART_DECLARATION);
        }
        while (readLocation()) {
        }
        while (readBranchpoint()) {
        }
        note(path);
        readInitialLocation();
        while (readEdge()) {
        }
        note(path);
        builder.procEnd();
    } catch (const TypeException& e) {
        reportError(e.what());
    }
    return true;
}

bool XMLReader::readLocation()
{
    // Empty location elements are read too, since the id attribute alone defines a location.
    if (!findElement(LOCATION, false)) {
        return false;
    }
    const std::string path = elementPath(LOCATION);
    const std::optional<std::string> id = attribute("id");
    advance();
    try {
        std::string name = readName(false);
        bool hasInvariant = false;
        bool hasRate = false;
        // Only invariant and exponentialrate labels are parsed; any other kind is entered and its
        // text left for findElement to skip. Each flag stays true once any label of its kind
        // parses with result 0.
        while (findElement(LABEL, true)) {
            const std::optional<std::string> kind = attribute("kind");
            const bool hasContent = enter();
            if (kind == "invariant") {
                hasInvariant = parseElementText(hasContent, PART_INVARIANT) == 0 || hasInvariant;
            } else if (kind == "exponentialrate") {
                hasRate = parseElementText(hasContent, PART_EXPONENTIALRATE) == 0 || hasRate;
            }
        }
        bool urgent = false;
        bool committed = false;
        // urgent is looked for before committed; each is a marker element that is only advanced
        // past.
        if (findElement(URGENT, false)) {
            urgent = true;
            advance();
        }
        if (findElement(COMMITTED, false)) {
            committed = true;
            advance();
        }
        // An unnamed location takes "_" plus its id, so id "id3" gives "_id3"; with neither a name
        // nor an id the name is "_".
        if (trimmed(name).empty()) {
            name = "_" + id.value_or("");
        }
        // A location without an id cannot be referred to; it keeps no entry.
        if (id) {
            // A repeated id overwrites the earlier entry, so later references resolve to the last
            // definition.
            ids[*id] = name;
        }
        note(path);
        // procState comes first, so the committed and urgent calls name a state already declared.
        builder.procState(name.c_str(), hasInvariant, hasRate);
        if (committed) {
            builder.procStateCommit(name.c_str());
        }
        if (urgent) {
            builder.procStateUrgent(name.c_str());
        }
    } catch (const TypeException& e) {
        reportError(e.what());
    }
    return true;
}

bool XMLReader::readBranchpoint()
{
    if (!findElement(BRANCHPOINT, false)) {
        return false;
    }
    const std::string path = elementPath(BRANCHPOINT);
    const std::optional<std::string> id = attribute("id");
    advance();
    try {
        // A branchpoint has no name element; its name is always "_" plus its id.
        const std::string name = "_" + id.value_or("");
        if (id) {
            ids[*id] = name;
        }
        note(path);
        builder.procBranchpoint(name.c_str());
    } catch (const TypeException& e) {
        reportError(e.what());
    }
    return true;
}

void XMLReader::readInitialLocation()
{
    // A missing init element or ref is reported and reading continues; an unknown ref throws from
    // lookupId and ends the read.
    if (!findElement(INIT, false)) {
        reportError("$Missing_initial_location");
        return;
    }
    const std::optional<std::string> ref = attribute("ref");
    if (!ref) {
        reportError("$Missing_initial_location");
    } else {
        const std::string name = lookupId(ref);
        try {
            builder.procStateInit(name.c_str());
        } catch (const TypeException& e) {
            reportError(e.what());
        }
    }
    // Moves off the init element; for an empty one this also pops its level.
    advance();
}

bool XMLReader::readEdge()
{
    if (!findElement(TRANSITION, true)) {
        return false;
    }
    // Only the exact value "true" makes an edge controllable; a missing action becomes "SKIP".
    const bool controllable = attribute("controllable") == "true";
    const std::string action = attribute("action").value_or("SKIP");
    advance();
    try {
        // source and then target must follow in that order; their absence throws runtime_error,
        // which ends the read rather than being reported here.
        if (!findElement(SOURCE, false)) {
            throw std::runtime_error("Missing source element");
        }
        const std::string source = readReference("ref");
        if (!findElement(TARGET, false)) {
            throw std::runtime_error("Missing target element");
        }
        const std::string target = readReference("ref");
        builder.procEdgeBegin(source.c_str(), target.c_str(), controllable, action.c_str());
        // Labels come before nails; nails carry nothing read here and are only passed.
        while (readLabel(false, "")) {
        }
        while (findElement(NAIL, true)) {
            advance();
        }
        builder.procEdgeEnd(source.c_str(), target.c_str());
    } catch (const TypeException& e) {
        reportError(e.what());
    }
    return true;
}

bool XMLReader::readLabel(bool required, const char* expectedKind)
{
    // Reads at most one label. When required and none is found, the error names the expected kind
    // at the current path; for kinds other than message, update and condition nothing is reported.
    if (!findElement(LABEL, true)) {
        if (required) {
            beginFragment(builder, currentPath());
            const std::string_view kind = expectedKind;
            if (kind == "message") {
                reportError("$Message_label_is_required");
            } else if (kind == "update") {
                reportError("$Update_label_is_required");
            } else if (kind == "condition") {
                reportError("$Condition_label_is_required");
            }
        }
        return false;
    }
    const int32_t part = partOfEdgeLabel(attribute("kind").value_or(""));
    const bool hasContent = enter();
    if (part >= 0) {
        parseElementText(hasContent, part);
    }
    return true;
}

bool XMLReader::readLscTemplate()
{
    if (!findElement(LSC, true)) {
        return false;
    }
    // Read like a template, in its own fixed order: name, parameters, type, mode, procBegin,
    // declaration, skipped yloccoord elements, instance lines, prechart, messages, conditions,
    // updates and procEnd.
    const std::string path = elementPath(LSC);
    advance();
    try {
        const std::string name = readName(false);
        // The name is recorded in lscTemplateNames before anything else is read, even when it is
        // empty.
        builder.lscTemplateNames.push_back(name);
        if (findElement(PARAMETER, true)) {
            parseElementText(enter(), PART_PARAMETERS);
        }
        // Type and mode are reset for each chart so one without them does not inherit the previous
        // chart's; readPrechart reads lscType.
        lscType.clear();
        lscMode.clear();
        if (findElement(TYPE, true)) {
            lscType = readText(enter(), false);
        }
        if (findElement(MODE, true)) {
            lscMode = readText(enter(), false);
        }
        note(path);
        builder.procBegin(name.c_str(), false, lscType, lscMode);
        if (findElement(DECLARATION, true)) {
            parseElementText(enter(), PART_DECLARATION);
        }
        while (findElement(YLOCCOORD, false)) {
            advance();
        }
        while (readInstanceLine()) {
        }
        readPrechart();
        while (readMessage()) {
        }
        while (readCondition()) {
        }
        while (readLscUpdate()) {
        }
        note(path);
        builder.procEnd();
    } catch (const TypeException& e) {
        reportError(e.what());
    }
    return true;
}

bool XMLReader::readInstanceLine()
{
    if (!findElement(INSTANCE, false)) {
        return false;
    }
    const std::string path = elementPath(INSTANCE);
    const std::optional<std::string> id = attribute("id");
    advance();
    try {
        note(path);
        const std::string name = readName(true);
        if (id) {
            // The id maps to the normalised name, while the raw name is what the parser receives
            // below.
            ids[*id] = normalisedInstanceName(name);
        }
        note(path);
        builder.procInstanceLine();
        parseModelFragment(name.c_str(), builder, newSyntax, PART_INSTANCELINE, currentPath());
    } catch (const TypeException& e) {
        reportError(e.what());
    }
    return true;
}

int32_t XMLReader::readLscLocation()
{
    // A missing lsclocation element and one without a valid number both end the read with
    // runtime_error.
    if (!findElement(LSCLOCATION, true)) {
        throw std::runtime_error("Missing LSC location");
    }
    const int32_t location = readNumber();
    if (location == -1) {
        throw std::runtime_error("Missing LSC location");
    }
    return location;
}

void XMLReader::readPrechart()
{
    // Without a prechart, prechartLocation is -1, so the location < prechartLocation tests are
    // false for any location of 0 or more. With a prechart at 3, a message at 2 lies in the
    // prechart and one at 3 or 5 does not.
    if (!findElement(PRECHART, false)) {
        prechartLocation = -1;
        builder.hasPrechart(false);
        return;
    }
    const std::string path = elementPath(PRECHART);
    advance();
    try {
        prechartLocation = readLscLocation();
        // The test ignores case, so "Existential" is refused too; the error is reported, but the
        // prechart is still recorded.
        if (equalsIgnoringCase(lscType, "existential")) {
            note(path);
            reportError("$Existential_charts_must_not_have_prechart");
        }
        builder.hasPrechart(true);
    } catch (const TypeException& e) {
        reportError(e.what());
    }
}

bool XMLReader::readMessage()
{
    if (!findElement(MESSAGE, true)) {
        return false;
    }
    const std::string path = elementPath(MESSAGE);
    advance();
    try {
        if (!findElement(SOURCE, false)) {
            throw std::runtime_error("Missing source element");
        }
        // source and target name instance lines by their ids; after procMessage a message label is
        // required.
        const std::string source = readReference("ref");
        if (!findElement(TARGET, false)) {
            throw std::runtime_error("Missing target element");
        }
        const std::string target = readReference("ref");
        const int32_t location = readLscLocation();
        note(path);
        builder.procMessage(source.c_str(), target.c_str(), location, location < prechartLocation);
        note(path);
        readLabel(true, "message");
    } catch (const TypeException& e) {
        reportError(e.what());
    }
    return true;
}

bool XMLReader::readCondition()
{
    if (!findElement(CONDITION, true)) {
        return false;
    }
    const std::string path = elementPath(CONDITION);
    advance();
    try {
        std::vector<std::string> anchors;
        // One or more anchors, each naming an instance line by its instanceid; an unknown id ends
        // the read.
        while (findElement(ANCHOR, false)) {
            anchors.push_back(readReference("instanceid"));
        }
        if (anchors.empty()) {
            throw std::runtime_error("Missing anchor element");
        }
        const int32_t location = readLscLocation();
        note(path);
        if (!findElement(TEMPERATURE, false)) {
            throw std::runtime_error("Missing temperature");
        }
        // Only the exact text "hot" makes the condition hot; any other temperature, including
        // "Hot" or a rejected text, is cold.
        const bool hot = readText(enter(), false) == "hot";
        builder.procCondition(anchors, location, location < prechartLocation, hot);
        readLabel(true, "condition");
    } catch (const TypeException& e) {
        reportError(e.what());
    }
    return true;
}

bool XMLReader::readLscUpdate()
{
    if (!findElement(UPDATE, true)) {
        return false;
    }
    const std::string path = elementPath(UPDATE);
    advance();
    try {
        // Only one anchor is read; the next expected element is the lsclocation.
        if (!findElement(ANCHOR, false)) {
            throw std::runtime_error("Missing anchor element");
        }
        const std::string anchor = readReference("instanceid");
        const int32_t location = readLscLocation();
        note(path);
        builder.procLscUpdate(anchor.c_str(), location, location < prechartLocation);
        readLabel(true, "update");
    } catch (const TypeException& e) {
        reportError(e.what());
    }
    return true;
}

void XMLReader::readSystem()
{
    // A missing system element is reported at the root's path.
    if (!findElement(SYSTEM, false)) {
        note(elementPath(rootIsNta ? NTA : PROJECT));
        reportError("$Missing_system_tag");
        return;
    }
    // Depth is taken before enter so the loop below can find system's own end tag; whatever
    // follows the text inside system, child elements included, is skipped, and the final advance
    // leaves system.
    const std::size_t systemDepth = depth();
    const std::string path = elementPath(SYSTEM);
    const bool hasContent = enter();
    const std::optional<std::string> text = elementText(hasContent);
    // Blank or absent system text is reported as a syntax error at the system's path instead of
    // being parsed.
    if (text && !trimmed(*text).empty()) {
        parseModelFragment(text->c_str(), builder, newSyntax, PART_SYSTEM, path);
    } else {
        note(path);
        reportError("$syntax_error: $unexpected $end");
    }
    if (hasContent) {
        while (!atEndOf(systemDepth)) {
            advance();
        }
        advance();
    }
}

// Queries are read only among the children of `queries`, and a query's formula and
// comment only among the query's own children.
void XMLReader::readQueries()
{
    if (!findElement(QUERIES, false)) {
        return;
    }
    // The bound is the queries element's depth, so the query search stops at its end tag; an empty
    // queries element has no children and is finished at once.
    const std::size_t queriesDepth = depth();
    if (!enter()) {
        return;
    }
    while (findElement(QUERY, false, queriesDepth)) {
        readQuery();
    }
}

void XMLReader::readQuery()
{
    const std::size_t queryDepth = depth();
    // queryBegin and queryEnd are paired for every query, even an empty one. formula is looked for
    // before comment, so a query whose comment comes first gets no formula call.
    builder.queryBegin();
    if (enter()) {
        if (findElement(FORMULA, false, queryDepth)) {
            const std::string path = elementPath(FORMULA);
            const std::optional<std::string> formula = queryText();
            // A formula element without text passes a null pointer rather than an empty string.
            builder.queryFormula(formula ? formula->c_str() : nullptr, path.c_str());
        }
        if (findElement(COMMENT, false, queryDepth)) {
            const std::optional<std::string> comment = queryText();
            builder.queryComment(comment ? comment->c_str() : nullptr);
        }
        // Whatever is left in the query is skipped up to its end tag, and then the end tag itself.
        while (!atEndOf(queryDepth)) {
            advance();
        }
        advance();
    }
    builder.queryEnd();
}

// The reader stands on a formula or comment element. Its text children count together;
// an element whose content is only an XML comment yields that comment's text, and one
// that is empty or starts with a child element yields none.
std::optional<std::string> XMLReader::queryText()
{
    // Unlike elementText, whitespace counts as text and comments add nothing; an entity reference
    // or child element ends the text. <comment><!--x--></comment> yields "x", while <comment> a
    // <!--x--></comment> yields " a ", and a comment preceded by any whitespace node yields only
    // that whitespace.
    if (!enter()) {
        return std::nullopt;
    }
    std::optional<std::string> firstComment;
    if (nodeType() == NODE_COMMENT) {
        const xmlChar* value = xmlTextReaderConstValue(reader);
        firstComment = value == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(value));
    }
    std::string text;
    bool anyText = false;
    while (true) {
        const int type = nodeType();
        if (type == NODE_TEXT || type == NODE_CDATA || type == NODE_WHITESPACE ||
            type == NODE_SIGNIFICANT_WHITESPACE) {
            const xmlChar* value = xmlTextReaderConstValue(reader);
            if (value != nullptr) {
                text += reinterpret_cast<const char*>(value);
            }
            anyText = true;
        } else if (type != NODE_COMMENT && type != NODE_PROCESSING_INSTRUCTION) {
            break;
        }
        advance();
    }
    if (anyText) {
        return text;
    }
    return firstComment;
}

} // namespace Mavo
