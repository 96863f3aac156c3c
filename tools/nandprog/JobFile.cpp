#include "tools/nandprog/JobFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <sstream>
#include <system_error>

// The parser's own checks abort a debug build on some malformed keys (`[#]`); its release
// form reports them as parse errors, and every build uses that form.
#define TOML_ASSERT(expr) static_assert(true)
#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include "sim/job/OptionNames.h"
#include "sim/job/Sockets.h"

namespace nandprog {

using sim::job::Answer;
using sim::job::FailAnswers;
using sim::job::Fault;
using sim::job::FpgaKind;
using sim::job::Job;
using sim::job::Mark;
using sim::job::Op;

namespace {

constexpr std::size_t kMaxJobFileBytes = 1u << 20;
constexpr uint32_t kMaxWorkSpace = 64u << 20;
// Dots in one key: far more than any job file needs, far less than would exhaust the
// parser's stack.
constexpr unsigned kMaxKeyDots = 8;

// Text from the job file as a message shows it: printable ASCII, the rest as \xNN, and at
// most `limit` characters of it (0: all).
std::string echo(const std::string& s, std::size_t limit = 40) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (limit && i == limit) return out + "...";
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

}  // namespace

BadJobFile::BadJobFile(std::string file, unsigned line, std::string key, const std::string& why)
    : std::runtime_error(echo(file, 0) + (line ? ":" + std::to_string(line) : std::string()) + ": " +
                         (key.empty() ? "" : "'" + echo(key, 60) + "': ") + echo(why, 0)),
      file_(std::move(file)), line_(line), key_(std::move(key)) {}

namespace {

// A plain file of at most `maxBytes`, opened without waiting, so that a FIFO cannot hold the
// job: its descriptor and size, or -1 with the reason.
int openRegularFile(const std::string& path, uint64_t maxBytes, uint64_t& size, std::string& why) {
    if (path.find('\0') != std::string::npos) {
        why = "the path holds a NUL character";
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) why = std::strerror(errno);
    else if (S_ISDIR(st.st_mode)) why = "a folder", ok = false;
    else if (!S_ISREG(st.st_mode)) why = "not a plain file", ok = false;
    else if (static_cast<uint64_t>(st.st_size) > maxBytes)
        why = std::to_string(st.st_size) + " bytes, more than the " + std::to_string(maxBytes) + " taken", ok = false;
    if (!ok) {
        ::close(fd);
        return -1;
    }
    size = static_cast<uint64_t>(st.st_size);
    return fd;
}

}  // namespace

bool loadRegularFile(const std::string& path, uint64_t maxBytes, uint64_t mapFrom, std::vector<uint8_t>& out,
                     std::shared_ptr<const sim::job::MappedFile>& mapped, std::string& why) {
    out.clear();
    mapped.reset();
    uint64_t size = 0;
    const int fd = openRegularFile(path, maxBytes, size, why);
    if (fd < 0) return false;
    bool ok = true;
    if (size >= mapFrom) {
        try {
            mapped = std::make_shared<const sim::job::MappedFile>(fd, static_cast<std::size_t>(size));
        } catch (const std::system_error& e) {
            why = e.code().message();
            ok = false;
        }
    } else {
        out.resize(static_cast<std::size_t>(size));
        std::size_t got = 0;
        while (ok && got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                why = n < 0 ? std::strerror(errno) : "the file shrank while read";
                ok = false;
            } else {
                got += static_cast<std::size_t>(n);
            }
        }
        if (!ok) out.clear();
    }
    ::close(fd);
    return ok;
}

bool readRegularFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& out, std::string& why) {
    std::shared_ptr<const sim::job::MappedFile> never;
    return loadRegularFile(path, maxBytes, UINT64_MAX, out, never, why);
}

namespace {

// The line of the first key with more dots than allowed (0: none). Strings and comments
// are passed over; a value holds at most one dot (a number).
unsigned deepKeyLine(const std::string& text) {
    enum class In { Plain, Basic, Literal, MultiBasic, MultiLiteral, Comment };
    In in = In::Plain;
    unsigned line = 1, dots = 0;
    const std::size_t n = text.size();
    auto triple = [&](std::size_t i, char q) { return i + 2 < n && text[i + 1] == q && text[i + 2] == q; };
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '\n') ++line;
        switch (in) {
        case In::Plain:
            if (c == '.') {
                if (++dots > kMaxKeyDots) return line;
            } else if (c == '"') {
                in = triple(i, '"') ? In::MultiBasic : In::Basic;
                if (in == In::MultiBasic) i += 2;
            } else if (c == '\'') {
                in = triple(i, '\'') ? In::MultiLiteral : In::Literal;
                if (in == In::MultiLiteral) i += 2;
            } else if (c == '#') {
                in = In::Comment;
            } else if (std::strchr("=[]{},\n", c)) {
                dots = 0;
            }
            break;
        case In::Basic:
            if (c == '\\') ++i;
            else if (c == '"' || c == '\n') in = In::Plain;
            break;
        case In::Literal:
            if (c == '\'' || c == '\n') in = In::Plain;
            break;
        case In::MultiBasic:
            if (c == '\\') {
                if (i + 1 < n && text[i + 1] == '\n') ++line;
                ++i;
            } else if (c == '"' && triple(i, '"')) {
                in = In::Plain;
                i += 2;
            }
            break;
        case In::MultiLiteral:
            if (c == '\'' && triple(i, '\'')) {
                in = In::Plain;
                i += 2;
            }
            break;
        case In::Comment:
            if (c == '\n') in = In::Plain, dots = 0;
            break;
        }
    }
    return 0;
}

class Parser {
public:
    Parser(std::string path, uint64_t mapImagesFrom) : path_(std::move(path)), mapImagesFrom_(mapImagesFrom) {}

    Job parse(const std::string& text) {
        if (unsigned line = deepKeyLine(text))
            fail(line, "", "a key nested more than " + std::to_string(kMaxKeyDots + 1) + " deep");
        toml::table root;
        try {
            root = toml::parse(text, std::string_view(path_));
        } catch (const toml::parse_error& e) {
            throw BadJobFile(path_, e.source().begin.line, "", std::string(e.description()));
        }
        Job job;
        job.name = path_;
        // The device first: the other keys are checked against its geometry.
        if (const toml::node* d = root.get("device")) job.device = device(*d);
        geo_ = tooldoor::GeometryOf(*sim::job::deviceOfJob(job.device));
        const toml::node* readSocket = nullptr;
        bool haveOps = false;
        for (auto&& [k, node] : root) {
            const std::string key(k.str());
            if (key == "device") continue;
            if (key == "image") {
                imageNode_ = &node;
                job.imagePath = path(node, key);
            } else if (key == "operations") {
                job.operations = operations(node, key);
                haveOps = true;
            } else if (key == "sockets") {
                job.activeSockets = activeSockets(node, key);
            } else if (key == "read_socket") {
                readSocket = &node;
            } else if (key == "fpga") {
                job.fpga = fpga(node, key);
            } else if (key == "fpga_revision") {
                job.fpgaRevision = static_cast<uint8_t>(number(node, key, 0, 0xFF));
            } else if (key == "on_chip_ecc") {
                job.onChipEcc = boolean(node, key);
            } else if (key == "window_blocks") {
                job.windowBlocks = number(node, key, 1, geo_.blocks);
            } else if (key == "on_fail") {
                job.onFail = failAnswers(node, key);
            } else if (key == "stop_after_checks") {
                stopAfterChecks(node, key, job);
            } else if (key == "job_type") {
                job.jobType = number(node, key, 0, 0xFFFFFFFFull);
            } else if (key == "program_blocks") {
                job.programBlocks = blocks(node, key);
            } else if (key == "skip_blocks") {
                job.skipBlocks = blocks(node, key);
            } else if (key == "work_space") {
                job.workSpace = number(node, key, 0, kMaxWorkSpace);
            } else if (key == "options") {
                options(table(node, key), job);
            } else if (key == "socket") {
                sockets(table(node, key), job);
            } else {
                fail(k.source().begin.line, key,
                     "unknown key (known: device, image, operations, sockets, read_socket, fpga, fpga_revision, "
                     "on_chip_ecc, window_blocks, on_fail, stop_after_checks, job_type, program_blocks, skip_blocks, "
                     "work_space, options, socket)");
            }
        }
        if (!haveOps) fail(0, "operations", "missing: the job needs its list of operations");
        if (readSocket) {
            job.readSocket = number(*readSocket, "read_socket", 1, 4);
            if (!job.socketActive(job.readSocket))
                fail(lineOf(*readSocket), "read_socket", "socket " + std::to_string(job.readSocket) + " is not active");
        }
        if (imageNode_) {
            image(job.imagePath, job);
        } else {
            for (Op op : job.operations)
                if (op == Op::Program || op == Op::Verify || op == Op::Read)
                    fail(0, "image", std::string("missing: ") + opName(op) + " needs an image file");
        }
        for (unsigned k = 1; k <= 4; ++k) {
            auto& s = job.sockets[k - 1];
            if (!s.contentsPath.empty())
                s.contents =
                    contents(s.contentsPath, contentsLine_[k - 1], "socket." + std::to_string(k) + ".contents");
        }
        return job;
    }

private:
    [[noreturn]] void fail(unsigned line, const std::string& key, const std::string& why) const {
        throw BadJobFile(path_, line, key, why);
    }
    static unsigned lineOf(const toml::node& n) { return n.source().begin.line; }

    std::string text(const toml::node& n, const std::string& key) const {
        if (n.is_string()) return n.as_string()->get();
        fail(lineOf(n), key, "expected a text in quotes");
    }

    bool boolean(const toml::node& n, const std::string& key) const {
        if (!n.is_boolean()) fail(lineOf(n), key, "expected true or false");
        return n.as_boolean()->get();
    }

    const toml::table& table(const toml::node& n, const std::string& key) const {
        if (!n.is_table()) fail(lineOf(n), key, "expected a table");
        return *n.as_table();
    }

    const toml::array& array(const toml::node& n, const std::string& key) const {
        if (!n.is_array()) fail(lineOf(n), key, "expected a list in brackets");
        return *n.as_array();
    }

    // A whole number from lo to hi: a TOML integer (decimal, 0x hex) or a text holding one.
    uint32_t number(const toml::node& n, const std::string& key, uint64_t lo, uint64_t hi) const {
        int64_t v = 0;
        if (n.is_integer()) {
            v = n.as_integer()->get();
        } else if (n.is_string()) {
            const std::string& s = n.as_string()->get();
            if (!parseNumber(s, &v)) fail(lineOf(n), key, "'" + echo(s) + "' is not a number (decimal or 0x hex)");
        } else {
            fail(lineOf(n), key, "expected a number (decimal or 0x hex)");
        }
        if (v < 0 || static_cast<uint64_t>(v) < lo || static_cast<uint64_t>(v) > hi) {
            std::ostringstream os;
            os << v << " is out of " << lo << "-" << hi;
            fail(lineOf(n), key, os.str());
        }
        return static_cast<uint32_t>(v);
    }

    static bool parseNumber(const std::string& s, int64_t* out) {
        std::string t = s;
        t.erase(0, t.find_first_not_of(" \t"));
        t.erase(t.find_last_not_of(" \t") + 1);
        if (t.empty()) return false;
        int base = 10;
        std::size_t at = 0;
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
            base = 16;
            at = 2;
        }
        uint64_t v = 0;
        for (std::size_t i = at; i < t.size(); ++i) {
            int d;
            char c = t[i];
            if (c >= '0' && c <= '9') d = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
            if (v > 0xFFFFFFFFull) {  // refused by the range check, without overflow
                *out = static_cast<int64_t>(0x100000000ll);
                return true;
            }
        }
        *out = static_cast<int64_t>(v);
        return true;
    }

    // A file path: a text without NUL characters.
    std::string path(const toml::node& n, const std::string& key) const {
        std::string p = text(n, key);
        if (p.empty()) fail(lineOf(n), key, "an empty path");
        if (p.find('\0') != std::string::npos) fail(lineOf(n), key, "the path holds a NUL character");
        return p;
    }

    std::string device(const toml::node& n) const {
        const std::string name = text(n, "device");
        if (!tooldoor::DeviceNamed(name)) {
            std::string known;
            for (const DeviceDefinition* d : tooldoor::Devices())
                known += (known.empty() ? "" : ", ") + std::string(d->name);
            fail(lineOf(n), "device", "unknown device '" + echo(name) + "' (" + known + "; see nandprog devices)");
        }
        return name;
    }

    std::vector<Op> operations(const toml::node& n, const std::string& key) const {
        static const std::pair<const char*, Op> names[] = {
            {"erase", Op::Erase}, {"blank_check", Op::BlankCheck}, {"program", Op::Program},
            {"verify", Op::Verify}, {"read", Op::Read}};
        std::vector<Op> ops;
        for (auto&& e : array(n, key)) {
            std::string s = text(e, key);
            auto it = std::find_if(std::begin(names), std::end(names), [&](auto& p) { return s == p.first; });
            if (it == std::end(names))
                fail(lineOf(e), key, "unknown operation '" + echo(s) + "' (erase, blank_check, program, verify, read)");
            ops.push_back(it->second);
        }
        if (ops.empty()) fail(lineOf(n), key, "no operation given");
        return ops;
    }

    uint8_t activeSockets(const toml::node& n, const std::string& key) const {
        uint8_t mask = 0;
        for (auto&& e : array(n, key)) {
            uint32_t k = number(e, key, 1, 4);
            if (mask >> (k - 1) & 1) fail(lineOf(e), key, "socket " + std::to_string(k) + " given twice");
            mask = static_cast<uint8_t>(mask | 1u << (k - 1));
        }
        if (!mask) fail(lineOf(n), key, "no active socket");
        return mask;
    }

    FpgaKind fpga(const toml::node& n, const std::string& key) const {
        std::string s = text(n, key);
        if (s == "standard") return FpgaKind::Standard;
        if (s == "speed-up") return FpgaKind::SpeedUp;
        if (s == "hyper-lift") return FpgaKind::HyperLift;
        fail(lineOf(n), key, "unknown FPGA kind '" + echo(s) + "' (standard, speed-up, hyper-lift)");
    }

    std::string stepNames() const {
        std::string s;
        for (const auto& [k, step] : sim::job::stepKeys()) s += (s.empty() ? "" : ", ") + std::string(k);
        return s;
    }

    // A step of the job by its key in a job file.
    std::string step(const std::string& name, unsigned line, const std::string& key) const {
        std::string s = sim::job::stepOfKey(name);
        if (s.empty()) fail(line, key, "unknown step '" + echo(name) + "' (" + stepNames() + ")");
        return s;
    }

    Answer answer(const toml::node& n, const std::string& key) const {
        const std::string s = text(n, key);
        if (s == "continue") return Answer::Continue;
        if (s == "end") return Answer::End;
        fail(lineOf(n), key, "unknown answer '" + echo(s) + "' (continue, end)");
    }

    // "continue" or "end" for every step, or a table of them by step.
    FailAnswers failAnswers(const toml::node& n, const std::string& key) const {
        FailAnswers a;
        if (n.is_string()) {
            a.all = answer(n, key);
            return a;
        }
        if (!n.is_table()) fail(lineOf(n), key, "expected \"continue\", \"end\" or a table of them by step");
        for (auto&& [k, v] : *n.as_table()) {
            const std::string name(k.str());
            a.byStep[step(name, k.source().begin.line, key + "." + name)] = answer(v, key + "." + name);
        }
        return a;
    }

    // A count over the job, or one step's count in a table.
    void stopAfterChecks(const toml::node& n, const std::string& key, Job& job) const {
        if (!n.is_table()) {
            job.stopAfterChecks = number(n, key, 0, 0xFFFFFFFEull);
            return;
        }
        const toml::table& t = *n.as_table();
        if (t.size() != 1) fail(lineOf(n), key, "expected one step and its count, as { program = 3 }");
        for (auto&& [k, v] : t) {
            const std::string name(k.str());
            job.stopStep = step(name, k.source().begin.line, key + "." + name);
            job.stopAfterChecks = number(v, key + "." + name, 0, 0xFFFFFFFEull);
        }
    }

    std::vector<uint32_t> blocks(const toml::node& n, const std::string& key) const {
        std::vector<uint32_t> out;
        for (auto&& e : array(n, key)) out.push_back(number(e, key, 0, geo_.blocks - 1));
        return out;
    }

    void options(const toml::table& t, Job& job) const {
        for (auto&& [k, node] : t) {
            std::string name(k.str());
            std::string key = "options." + name;
            if (!sim::job::isKnownOption(name))
                fail(k.source().begin.line, key,
                     "the module reads no option of this name (the closest is \"" +
                         sim::job::closestOptionName(name) + "\"; nandprog options lists them all)");
            job.options[name] = number(node, key, 0, 0xFFFFFFFFull);
        }
    }

    void sockets(const toml::table& t, Job& job) {
        for (auto&& [k, node] : t) {
            const std::string name(k.str());
            const std::string key = "socket." + name;
            if (name.size() != 1 || name[0] < '1' || name[0] > '4')
                fail(k.source().begin.line, key, "socket '" + echo(name) + "' is out of 1-4");
            const std::size_t at = static_cast<std::size_t>(name[0] - '1');
            socket(table(node, key), key, job.sockets[at], contentsLine_[at]);
        }
    }

    void socket(const toml::table& t, const std::string& base, sim::job::SocketSetup& s, unsigned& contentsLine) const {
        for (auto&& [k, node] : t) {
            std::string name(k.str());
            std::string key = base + "." + name;
            if (name == "empty") {
                s.present = !boolean(node, key);
            } else if (name == "bad_blocks") {
                s.badBlocks = blocks(node, key);
            } else if (name == "bad_marks") {
                const toml::array& a = array(node, key);
                for (std::size_t i = 0; i < a.size(); ++i) {
                    const std::string at = key + "[" + std::to_string(i) + "]";
                    const toml::table& m = table(*a.get(i), at);
                    s.marks.push_back(mark(m, at, {"block", "page", "spare", "word", "value"}));
                }
            } else if (name == "faults") {
                const toml::array& a = array(node, key);
                for (std::size_t i = 0; i < a.size(); ++i) {
                    const std::string at = key + "[" + std::to_string(i) + "]";
                    s.faults.push_back(fault(table(*a.get(i), at), at));
                }
            } else if (name == "contents") {
                s.contentsPath = path(node, key);
                contentsLine = lineOf(node);
            } else if (name == "on_fail") {
                s.onFail = failAnswers(node, key);
            } else {
                fail(k.source().begin.line, key,
                     "unknown key (known: empty, bad_blocks, bad_marks, faults, contents, on_fail)");
            }
        }
    }

    uint32_t pageWords() const { return geo_.pageBytes() / (geo_.busWidth / 8u); }
    uint32_t spareWords() const { return geo_.spareBytes / (geo_.busWidth / 8u); }
    uint16_t busMask() const { return geo_.busWidth == 8 ? 0xFF : 0xFFFF; }

    // A mark: block, page, its place as `spare` (counted in the spare area) or `word` (from
    // the page's start), in words on 16-bit devices and bytes on 8-bit ones, and the value
    // it reads (0 when not given). `known` are the keys the table may hold.
    Mark mark(const toml::table& t, const std::string& base, std::initializer_list<const char*> known) const {
        Mark m;
        for (auto&& [k, node] : t) {
            const std::string name(k.str());
            if (std::none_of(known.begin(), known.end(), [&](const char* n) { return name == n; }))
                fail(k.source().begin.line, base + "." + name, "unknown key for a mark");
        }
        const toml::node* block = t.get("block");
        const toml::node* page = t.get("page");
        const toml::node* spare = t.get("spare");
        const toml::node* word = t.get("word");
        if (!block) fail(lineOf(t), base + ".block", "missing: the block of the mark");
        if (!page) fail(lineOf(t), base + ".page", "missing: the page of the mark");
        if (!spare == !word) fail(lineOf(t), base, "give the mark's place as spare or as word, one of them");
        m.block = number(*block, base + ".block", 0, geo_.blocks - 1);
        m.page = number(*page, base + ".page", 0, geo_.pagesPerBlock - 1);
        if (spare) m.col = pageWords() - spareWords() + number(*spare, base + ".spare", 0, spareWords() - 1);
        else m.col = number(*word, base + ".word", 0, pageWords() - 1);
        if (const toml::node* v = t.get("value"))
            m.value = static_cast<uint16_t>(number(*v, base + ".value", 0, busMask()));
        return m;
    }

    Fault fault(const toml::table& t, const std::string& base) const {
        Fault f;
        const toml::node* kind = t.get("kind");
        static const char* const kKinds = "program_fail, erase_fail, bit_flip, wrong_id or new_mark";
        if (!kind) fail(lineOf(t), base + ".kind", std::string("missing: ") + kKinds);
        const std::string ks = text(*kind, base + ".kind");
        if (ks == "program_fail") f.kind = Fault::Kind::ProgramFail;
        else if (ks == "erase_fail") f.kind = Fault::Kind::EraseFail;
        else if (ks == "bit_flip") f.kind = Fault::Kind::BitFlip;
        else if (ks == "wrong_id") f.kind = Fault::Kind::WrongId;
        else if (ks == "new_mark") f.kind = Fault::Kind::NewMark;
        else fail(lineOf(*kind), base + ".kind", "unknown fault '" + echo(ks) + "' (" + kKinds + ")");
        if (f.kind == Fault::Kind::NewMark) return newMark(t, base);
        for (auto&& [k, node] : t) {
            std::string name(k.str());
            std::string key = base + "." + name;
            bool takes = name == "kind" ||
                         (name == "block" && f.kind != Fault::Kind::WrongId) ||
                         (name == "page" && (f.kind == Fault::Kind::ProgramFail || f.kind == Fault::Kind::BitFlip)) ||
                         ((name == "word" || name == "bits") && f.kind == Fault::Kind::BitFlip) ||
                         (name == "id" && f.kind == Fault::Kind::WrongId);
            if (!takes) fail(k.source().begin.line, key, "unknown key for a " + ks + " fault");
            if (name == "block") f.block = number(node, key, 0, geo_.blocks - 1);
            else if (name == "page") f.page = number(node, key, 0, geo_.pagesPerBlock - 1);
            else if (name == "word") f.word = number(node, key, 0, pageWords() - 1);
            else if (name == "bits") f.bits = static_cast<uint16_t>(number(node, key, 1, busMask()));
            else if (name == "id") {
                for (auto&& e : array(node, key)) f.id.push_back(static_cast<uint16_t>(number(e, key, 0, 0xFF)));
                if (f.id.empty()) fail(lineOf(node), key, "no ID byte given");
            }
        }
        if (f.kind == Fault::Kind::WrongId && f.id.empty())
            fail(lineOf(t), base + ".id", "missing: the ID bytes the device answers");
        return f;
    }

    // A mark that shows during the job: after power-up, or after the step `after` names.
    Fault newMark(const toml::table& t, const std::string& base) const {
        Fault f;
        f.kind = Fault::Kind::NewMark;
        const Mark m = mark(t, base, {"kind", "block", "page", "spare", "word", "value", "after"});
        f.block = m.block;
        f.page = m.page;
        f.word = m.col;
        f.value = m.value;
        if (const toml::node* a = t.get("after")) {
            f.after = step(text(*a, base + ".after"), lineOf(*a), base + ".after");
            if (f.after == "PowerDown") fail(lineOf(*a), base + ".after", "a mark after power-down shows in no job");
        }
        return f;
    }

    // A path as given, or taken from the job file's folder.
    std::string beside(const std::string& rel) const {
        if (rel[0] == '/') return rel;
        std::size_t slash = path_.find_last_of('/');
        return slash == std::string::npos ? rel : path_.substr(0, slash + 1) + rel;
    }

    uint64_t deviceBytes() const { return uint64_t{geo_.blocks} * geo_.blockBytes(); }

    // The image: at most twice the device, since the host's answer to what lies past the
    // device is the same for any length. A large one is mapped, not copied.
    void image(const std::string& rel, Job& job) const {
        const std::string p = beside(rel);
        const unsigned line = lineOf(*imageNode_);
        std::string why;
        if (!loadRegularFile(p, 2 * deviceBytes(), mapImagesFrom_, job.image, job.imageFile, why))
            fail(line, "image", "cannot read image '" + p + "': " + why);
        if (job.imageSize() == 0) fail(line, "image", "image '" + p + "' is empty");
    }

    // An earlier dump: whole pages of the device, at most the device.
    std::vector<uint8_t> contents(const std::string& rel, unsigned line, const std::string& key) const {
        const std::string p = beside(rel);
        std::vector<uint8_t> data;
        std::string why;
        if (!readRegularFile(p, deviceBytes(), data, why)) fail(line, key, "cannot read contents '" + p + "': " + why);
        if (data.size() % geo_.pageBytes())
            fail(line, key, "contents '" + p + "' hold " + std::to_string(data.size()) +
                                " bytes, not a whole number of pages of " + std::to_string(geo_.pageBytes()));
        return data;
    }

    std::string path_;
    uint64_t mapImagesFrom_;
    tooldoor::DeviceGeometry geo_;
    const toml::node* imageNode_ = nullptr;
    unsigned contentsLine_[4] = {0, 0, 0, 0};
};

}  // namespace

Job parseJob(const std::string& text, const std::string& path, uint64_t mapImagesFrom) {
    return Parser(path, mapImagesFrom).parse(text);
}

Job loadJobFile(const std::string& path, uint64_t mapImagesFrom) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (!readRegularFile(path, kMaxJobFileBytes, bytes, why))
        throw BadJobFile(path, 0, "", "cannot read job file: " + why);
    return parseJob(std::string(bytes.begin(), bytes.end()), path, mapImagesFrom);
}

}  // namespace nandprog
