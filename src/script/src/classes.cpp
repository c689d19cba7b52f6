// The classes unit (TObject, TStringList) and the dialog classes
// (TOpenDialog, TSaveDialog) as host objects.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine_impl.h"
#include "lexer.h"

namespace vnscript {

namespace {

// Host objects that scripts create and drive by name: a plain base object, a string list and a
// file dialog. The script side reaches them through call, getProperty and setProperty, which
// compare the member name with upper-case literals, so names must arrive in upper case. A true
// return means the member was handled, with any result in r; derived classes pass names they don't
// know to ObjectImpl, and false means nobody knew it. Bad indexes, wrong argument counts and file
// errors are thrown as ScriptError. registerClasses installs the factories, whose objects refer
// back to the engine, so the engine must outlive them.
class ObjectImpl : public HostObject {
public:
    std::string className() const override { return "TObject"; }
    bool call(const std::string& n, std::vector<Value>&, Value& r) override {
        // Only marks the object as freed; the C++ object isn't deleted here.
        if (n == "FREE" || n == "DESTROY") { freed = true; r = Value(); return true; }
        // className() is virtual, so derived classes report their own name through this branch
        // without repeating it.
        if (n == "CLASSNAME") { r = Value(className()); return true; }
        return false;
    }
    bool getProperty(const std::string& n, const std::vector<Value>& ix, Value& r) override {
        if (n == "CLASSNAME" && ix.empty()) { r = Value(className()); return true; }
        return false;
    }
};

// Returns an index that is valid for a list of count items, or throws. With count 3 it accepts 0
// to 2; with count 0 it refuses everything. The negative test comes first, so the cast to size_t
// never sees a negative number.
int checkedIndex(const Value& v, size_t count) {
    int i = v.toInt();
    if (i < 0 || size_t(i) >= count) throw ScriptError("List index out of bounds (" + std::to_string(i) + ")");
    return i;
}

class StringList : public ObjectImpl {
public:
    explicit StringList(const Engine::Impl& e) : eng(e) {}
    std::string className() const override { return "TStringList"; }
    bool isA(const std::string& u) const override { return u == "TSTRINGLIST" || u == "TSTRINGS" || u == "TOBJECT"; }

    std::vector<std::string> items;
    // Setting this to true through the property sorts the items at once, and add() then inserts by
    // position instead of appending.
    bool sorted = false;
    // Held by reference so that refuseInSandbox sees the engine's sandbox state at the time of the
    // call, not at creation.
    const Engine::Impl& eng;

    // The compile refuses the file methods in a sandboxed program; this
    // holds however the call was reached.
    void refuseInSandbox(const char* method) const {
        if (eng.runSandboxed) throw ScriptError(std::string(method) + " is not allowed in a sandboxed script");
    }

    // Ends each item with CR LF, the last one included. An empty list gives an empty string while
    // a single empty item gives one line break, so setText can tell the two apart.
    std::string text() const {
        std::string s;
        for (auto& i : items) s += i + "\r\n";
        return s;
    }
    // Replaces the items with the lines of t, taking CR, LF or CR LF as one break. "a\n\nb" gives
    // three items, the middle one empty.
    void setText(const std::string& t) {
        items.clear();
        std::string cur;
        for (size_t i = 0; i < t.size(); ++i) {
            char c = t[i];
            if (c == '\r' || c == '\n') {
                items.push_back(cur);
                cur.clear();
                // Steps over the LF of a CR LF pair, which would otherwise add an empty item after
                // each line.
                if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
            } else {
                cur += c;
            }
        }
        // Keeps a last line that has no line break; a text that ends in a break gets no extra
        // empty item.
        if (!cur.empty()) items.push_back(cur);
    }
    // Joins the items with commas in a form setCommaText can split again: the items a, b c and d"e
    // become a,"b c","d""e".
    std::string commaText() const {
        std::string s;
        for (size_t k = 0; k < items.size(); ++k) {
            const std::string& i = items[k];
            if (k) s += ',';
            // An empty item is quoted too, so a list holding one empty item gives "" in quotes and
            // differs from an empty list.
            bool q = i.empty() || i.find_first_of(" ,\"") != std::string::npos;
            if (!q) { s += i; continue; }
            s += '"';
            for (char c : i) { if (c == '"') s += '"'; s += c; }
            s += '"';
        }
        return s;
    }
    // Splits at commas and, outside quotes, at spaces as well: both "a,b" and "a b" give two
    // items.
    void setCommaText(const std::string& t) {
        items.clear();
        size_t i = 0;
        while (i < t.size()) {
            while (i < t.size() && t[i] == ' ') ++i;
            std::string cur;
            if (i < t.size() && t[i] == '"') {
                ++i;
                while (i < t.size()) {
                    // Inside quotes a doubled quote stands for one quote character, and a single
                    // one ends the item. Whatever follows the closing quote up to the next comma
                    // is skipped.
                    if (t[i] == '"') { if (i + 1 < t.size() && t[i + 1] == '"') { cur += '"'; i += 2; continue; } ++i; break; }
                    cur += t[i++];
                }
                while (i < t.size() && t[i] != ',') ++i;
            } else {
                while (i < t.size() && t[i] != ',' && t[i] != ' ') cur += t[i++];
                while (i < t.size() && t[i] == ' ') ++i;
            }
            items.push_back(cur);
            // A comma at the very end announces one more, empty item, which the loop would miss
            // because no text is left: "a," gives a and an empty item.
            if (i < t.size() && t[i] == ',') { ++i; if (i == t.size()) items.push_back(""); }
        }
    }
    // Finds the first item of the form name=value whose name matches, ignoring case. The name ends
    // at the first '=', so A=b=c has the name A; items without '=' are passed over. Returns -1 if
    // there is no match.
    int indexOfName(const std::string& name) const {
        std::string u = toUpper(name);
        for (size_t i = 0; i < items.size(); ++i) {
            size_t eq = items[i].find('=');
            if (eq != std::string::npos && toUpper(items[i].substr(0, eq)) == u) return int(i);
        }
        return -1;
    }
    int indexOf(const std::string& s) const {
        std::string u = toUpper(s);
        for (size_t i = 0; i < items.size(); ++i)
            if (toUpper(items[i]) == u) return int(i);
        return -1;
    }
    // lower_bound places a new item before those equal to it ignoring case. In an ordered list
    // indexOf, which returns the first match, therefore finds the item just added, and the ADD
    // call relies on this for its result.
    void add(const std::string& s) {
        if (sorted) {
            auto it = std::lower_bound(items.begin(), items.end(), s,
                                       [](const std::string& a, const std::string& b) { return toUpper(a) < toUpper(b); });
            items.insert(it, s);
        } else {
            items.push_back(s);
        }
    }

    bool getProperty(const std::string& n, const std::vector<Value>& ix, Value& r) override {
        // An empty name with one index is treated like STRINGS, so it reads the list element
        // directly.
        if ((n.empty() || n == "STRINGS") && ix.size() == 1) { r = Value(items[size_t(checkedIndex(ix[0], items.size()))]); return true; }
        if (!ix.empty()) {
            if (n == "VALUES" && ix.size() == 1) {
                int k = indexOfName(ix[0].toString());
                // A missing name reads as an empty string, not as an error. For a match,
                // indexOfName has made sure there is an '=', so the value is all that follows the
                // first one: Path=a=b gives a=b.
                r = Value(k < 0 ? std::string() : items[size_t(k)].substr(items[size_t(k)].find('=') + 1));
                return true;
            }
            if (n == "NAMES" && ix.size() == 1) {
                const std::string& s = items[size_t(checkedIndex(ix[0], items.size()))];
                size_t eq = s.find('=');
                // An item without '=' has no name and gives an empty string; only a bad index
                // throws.
                r = Value(eq == std::string::npos ? std::string() : s.substr(0, eq));
                return true;
            }
            return false;
        }
        if (n == "COUNT") { r = Value(int32_t(items.size())); return true; }
        if (n == "TEXT") { r = Value(text()); return true; }
        if (n == "COMMATEXT") { r = Value(commaText()); return true; }
        if (n == "SORTED") { r = Value(sorted); return true; }
        return ObjectImpl::getProperty(n, ix, r);
    }
    bool setProperty(const std::string& n, const std::vector<Value>& ix, const Value& v) override {
        if ((n.empty() || n == "STRINGS") && ix.size() == 1) { items[size_t(checkedIndex(ix[0], items.size()))] = v.toString(); return true; }
        if (n == "VALUES" && ix.size() == 1) {
            std::string name = ix[0].toString();
            int k = indexOfName(name);
            std::string val = v.toString();
            // Assigning an empty value removes the entry, or does nothing if the name is absent.
            // Otherwise a matching item is rewritten with the name as spelled in this assignment,
            // and an unknown name goes through add().
            if (val.empty()) { if (k >= 0) items.erase(items.begin() + k); }
            else if (k >= 0) items[size_t(k)] = name + "=" + val;
            else add(name + "=" + val);
            return true;
        }
        if (!ix.empty()) return false;
        if (n == "TEXT") { setText(v.toString()); return true; }
        if (n == "COMMATEXT") { setCommaText(v.toString()); return true; }
        if (n == "SORTED") { sorted = v.toBool(); if (sorted) sort(); return true; }
        return false;
    }
    // Gives direct access to the stored element, under the same index check as the property. The
    // pointer lasts only until items is next changed in size or order, so it must not be kept.
    std::string* stringItem(const std::string& n, const std::vector<Value>& ix) override {
        if ((n.empty() || n == "STRINGS") && ix.size() == 1) return &items[size_t(checkedIndex(ix[0], items.size()))];
        return nullptr;
    }
    // The sort ignores case and is stable: b, A, a becomes A, a, b, with A still ahead of a.
    void sort() {
        std::stable_sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) { return toUpper(a) < toUpper(b); });
    }
    bool call(const std::string& n, std::vector<Value>& a, Value& r) override {
        auto need = [&](size_t k) { if (a.size() != k) throw ScriptError("Wrong number of arguments for " + n); };
        if (n == "ADD") { need(1); add(a[0].toString()); r = Value(int32_t(sorted ? indexOf(a[0].toString()) : int(items.size()) - 1)); return true; }
        if (n == "DELETE") { need(1); items.erase(items.begin() + checkedIndex(a[0], items.size())); r = Value(); return true; }
        if (n == "INSERT") {
            need(2);
            int i = a[0].toInt();
            // Has its own check because inserting at position size() is allowed and appends,
            // whereas checkedIndex would refuse it.
            if (i < 0 || size_t(i) > items.size()) throw ScriptError("List index out of bounds (" + std::to_string(i) + ")");
            items.insert(items.begin() + i, a[1].toString());
            r = Value();
            return true;
        }
        if (n == "INDEXOF") { need(1); r = Value(int32_t(indexOf(a[0].toString()))); return true; }
        if (n == "INDEXOFNAME") { need(1); r = Value(int32_t(indexOfName(a[0].toString()))); return true; }
        if (n == "CLEAR") { items.clear(); r = Value(); return true; }
        if (n == "SORT") { sort(); r = Value(); return true; }
        if (n == "LOADFROMFILE") {
            need(1);
            refuseInSandbox("LoadFromFile");
            // Binary mode hands the line breaks to setText as they stand in the file.
            std::ifstream f(a[0].toString(), std::ios::binary);
            if (!f) throw ScriptError("Cannot open file \"" + a[0].toString() + "\"");
            std::stringstream ss;
            ss << f.rdbuf();
            setText(ss.str());
            r = Value();
            return true;
        }
        if (n == "SAVETOFILE") {
            need(1);
            refuseInSandbox("SaveToFile");
            // Binary mode keeps the CR LF pairs from text() unchanged on platforms that translate
            // line ends. An existing file is overwritten.
            std::ofstream f(a[0].toString(), std::ios::binary);
            if (!f) throw ScriptError("Cannot create file \"" + a[0].toString() + "\"");
            f << text();
            r = Value();
            return true;
        }
        return ObjectImpl::call(n, a, r);
    }
};

// Holds the settings as plain strings until EXECUTE passes them to the engine's user interface.
// The save flag picks both the class name and the kind of dialog shown.
class FileDialog : public ObjectImpl {
public:
    FileDialog(Engine::Impl& e, bool save) : eng(e), save(save) {}
    std::string className() const override { return save ? "TSaveDialog" : "TOpenDialog"; }
    bool isA(const std::string& u) const override {
        // A save dialog also counts as a TOpenDialog, but an open dialog is not a TSaveDialog.
        return u == toUpper(className()) || u == "TOPENDIALOG" || u == "TOBJECT";
    }
    bool getProperty(const std::string& n, const std::vector<Value>& ix, Value& r) override {
        if (!ix.empty()) return false;
        if (n == "FILENAME") { r = Value(fileName); return true; }
        if (n == "FILTER") { r = Value(filter); return true; }
        if (n == "INITIALDIR") { r = Value(initialDir); return true; }
        if (n == "TITLE") { r = Value(title); return true; }
        if (n == "DEFAULTEXT") { r = Value(defaultExt); return true; }
        return ObjectImpl::getProperty(n, ix, r);
    }
    bool setProperty(const std::string& n, const std::vector<Value>& ix, const Value& v) override {
        if (!ix.empty()) return false;
        if (n == "FILENAME") { fileName = v.toString(); return true; }
        if (n == "FILTER") { filter = v.toString(); return true; }
        if (n == "INITIALDIR") { initialDir = v.toString(); return true; }
        if (n == "TITLE") { title = v.toString(); return true; }
        if (n == "DEFAULTEXT") { defaultExt = v.toString(); return true; }
        return false;
    }
    bool call(const std::string& n, std::vector<Value>& a, Value& r) override {
        if (n == "EXECUTE") {
            // The dialog works on a copy, so fileName changes only when it returns true; after a
            // cancel the script still reads the earlier name.
            std::string f = fileName;
            bool ok = eng.ui->fileDialog(save, f, filter, initialDir);
            if (ok) fileName = f;
            r = Value(ok);
            return true;
        }
        return ObjectImpl::call(n, a, r);
    }

private:
    Engine::Impl& eng;
    bool save;
    std::string fileName, filter, initialDir, title, defaultExt;
};

}  // namespace

// Each factory ignores its arguments and returns a new object that the caller takes over. The
// lambdas capture e by reference, so it must stay at the same address for as long as objects can
// be created.
void registerClasses(Engine::Impl& e) {
    e.addClass("TObject", [](std::vector<Value>&) -> HostObject* { return new ObjectImpl; });
    e.addClass("TStringList", [&e](std::vector<Value>&) -> HostObject* { return new StringList(e); });
    // Creates the same object as TStringList, so its class name reads TStringList.
    e.addClass("TStrings", [&e](std::vector<Value>&) -> HostObject* { return new StringList(e); });
    e.addClass("TOpenDialog", [&e](std::vector<Value>&) -> HostObject* { return new FileDialog(e, false); }, "dialogs");
    e.addClass("TSaveDialog", [&e](std::vector<Value>&) -> HostObject* { return new FileDialog(e, true); }, "dialogs");
    // The string list's file methods (refused in a sandboxed compile).
    e.sandboxRefused.push_back({"LoadFromFile", "file access"});
    // These entries serve the compile-time refusal, and refuseInSandbox repeats the check at run
    // time. A new file method needs both.
    e.sandboxRefused.push_back({"SaveToFile", "file access"});
}

}  // namespace vnscript
