#include "tools/nandprog/JobFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include "sim/job/OptionNames.h"
#include "sim/job/Sockets.h"

namespace nandprog {

using sim::job::Fault;
using sim::job::FpgaKind;
using sim::job::Job;
using sim::job::Op;

BadJobFile::BadJobFile(std::string file, unsigned line, std::string key, const std::string& why)
    : std::runtime_error(file + (line ? ":" + std::to_string(line) : std::string()) + ": " +
                         (key.empty() ? "" : "'" + key + "': ") + why),
      file_(std::move(file)), line_(line), key_(std::move(key)) {}

namespace {

class Parser {
public:
    Parser(std::string path) : path_(std::move(path)), geo_(sim::job::moduleGeometry()) {}

    Job parse(const std::string& text) {
        toml::table root;
        try {
            root = toml::parse(text, path_);
        } catch (const toml::parse_error& e) {
            throw BadJobFile(path_, e.source().begin.line, "", std::string(e.description()));
        }
        Job job;
        job.name = path_;
        bool haveImage = false, haveOps = false;
        for (auto&& [k, node] : root) {
            std::string key(k.str());
            if (key == "image") {
                imageNode_ = &node;
                job.imagePath = text_(node, key);
                haveImage = true;
            } else if (key == "operations") {
                job.operations = operations(node, key);
                haveOps = true;
            } else if (key == "sockets") {
                job.activeSockets = activeSockets(node, key);
            } else if (key == "fpga") {
                job.fpga = fpga(node, key);
            } else if (key == "window_blocks") {
                job.windowBlocks = number(node, key, 1, geo_.blocks);
            } else if (key == "options") {
                options(table(node, key), job);
            } else if (key == "socket") {
                sockets(table(node, key), job);
            } else {
                fail(k.source().begin.line, key, "unknown key (known: image, operations, sockets, fpga, "
                                                  "window_blocks, options, socket)");
            }
        }
        if (!haveImage) fail(0, "image", "missing: the job needs an image file");
        if (!haveOps) fail(0, "operations", "missing: the job needs its list of operations");
        job.image = readImage(job.imagePath);
        return job;
    }

private:
    [[noreturn]] void fail(unsigned line, const std::string& key, const std::string& why) const {
        throw BadJobFile(path_, line, key, why);
    }
    static unsigned lineOf(const toml::node& n) { return n.source().begin.line; }

    std::string text_(const toml::node& n, const std::string& key) const {
        if (auto s = n.value<std::string>(); s && n.is_string()) return *s;
        fail(lineOf(n), key, "expected a text in quotes");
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
            if (!parseNumber(s, &v)) fail(lineOf(n), key, "'" + s + "' is not a number (decimal or 0x hex)");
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

    std::vector<Op> operations(const toml::node& n, const std::string& key) const {
        static const std::pair<const char*, Op> names[] = {
            {"erase", Op::Erase}, {"blank_check", Op::BlankCheck}, {"program", Op::Program},
            {"verify", Op::Verify}, {"read", Op::Read}};
        std::vector<Op> ops;
        for (auto&& e : array(n, key)) {
            std::string s = text_(e, key);
            auto it = std::find_if(std::begin(names), std::end(names), [&](auto& p) { return s == p.first; });
            if (it == std::end(names))
                fail(lineOf(e), key, "unknown operation '" + s + "' (erase, blank_check, program, verify, read)");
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
        std::string s = text_(n, key);
        if (s == "standard") return FpgaKind::Standard;
        if (s == "speed-up") return FpgaKind::SpeedUp;
        if (s == "hyper-lift") return FpgaKind::HyperLift;
        fail(lineOf(n), key, "unknown FPGA kind '" + s + "' (standard, speed-up, hyper-lift)");
    }

    void options(const toml::table& t, Job& job) const {
        for (auto&& [k, node] : t) {
            std::string name(k.str());
            std::string key = "options." + name;
            if (!sim::job::isKnownOption(name))
                fail(k.source().begin.line, key, "the module reads no option of this name");
            job.options[name] = number(node, key, 0, 0xFFFFFFFFull);
        }
    }

    void sockets(const toml::table& t, Job& job) const {
        for (auto&& [k, node] : t) {
            std::string name(k.str());
            std::string key = "socket." + name;
            int64_t v = 0;
            if (!parseNumber(name, &v) || v < 1 || v > 4)
                fail(k.source().begin.line, key, "socket " + name + " is out of 1-4");
            socket(table(node, key), key, job.sockets[static_cast<std::size_t>(v - 1)]);
        }
    }

    void socket(const toml::table& t, const std::string& base, sim::job::SocketSetup& s) const {
        for (auto&& [k, node] : t) {
            std::string name(k.str());
            std::string key = base + "." + name;
            if (name == "empty") {
                if (!node.is_boolean()) fail(lineOf(node), key, "expected true or false");
                s.present = !node.as_boolean()->get();
            } else if (name == "bad_blocks") {
                for (auto&& e : array(node, key)) s.badBlocks.push_back(number(e, key, 0, geo_.blocks - 1));
            } else if (name == "faults") {
                const toml::array& a = array(node, key);
                for (std::size_t i = 0; i < a.size(); ++i)
                    s.faults.push_back(fault(table(*a.get(i), key), key + "[" + std::to_string(i) + "]"));
            } else {
                fail(k.source().begin.line, key, "unknown key (known: empty, bad_blocks, faults)");
            }
        }
    }

    Fault fault(const toml::table& t, const std::string& base) const {
        Fault f;
        const toml::node* kind = t.get("kind");
        if (!kind) fail(lineOf(t), base + ".kind", "missing: program_fail, erase_fail, bit_flip or wrong_id");
        std::string ks = text_(*kind, base + ".kind");
        if (ks == "program_fail") f.kind = Fault::Kind::ProgramFail;
        else if (ks == "erase_fail") f.kind = Fault::Kind::EraseFail;
        else if (ks == "bit_flip") f.kind = Fault::Kind::BitFlip;
        else if (ks == "wrong_id") f.kind = Fault::Kind::WrongId;
        else fail(lineOf(*kind), base + ".kind", "unknown fault '" + ks + "' (program_fail, erase_fail, bit_flip, wrong_id)");
        const uint32_t pageWords = geo_.pageBytes() / 2;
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
            else if (name == "word") f.word = number(node, key, 0, pageWords - 1);
            else if (name == "bits") f.bits = static_cast<uint16_t>(number(node, key, 1, 0xFFFF));
            else if (name == "id") {
                for (auto&& e : array(node, key)) f.id.push_back(static_cast<uint16_t>(number(e, key, 0, 0xFFFF)));
                if (f.id.empty()) fail(lineOf(node), key, "no ID word given");
            }
        }
        if (f.kind == Fault::Kind::WrongId && f.id.empty()) fail(lineOf(t), base + ".id", "missing: the ID words the device answers");
        return f;
    }

    std::vector<uint8_t> readImage(const std::string& rel) const {
        std::string p = rel;
        if (!p.empty() && p[0] != '/') {
            std::size_t slash = path_.find_last_of('/');
            if (slash != std::string::npos) p = path_.substr(0, slash + 1) + p;
        }
        unsigned line = imageNode_ ? lineOf(*imageNode_) : 0;
        std::error_code ec;
        if (std::filesystem::is_directory(p, ec)) fail(line, "image", "cannot read image '" + p + "': a folder");
        std::ifstream in(p, std::ios::binary | std::ios::ate);
        if (!in) fail(line, "image", "cannot read image '" + p + "': " + std::strerror(errno));
        std::streamoff size = in.tellg();
        if (size <= 0) fail(line, "image", "image '" + p + "' is empty");
        uint64_t capacity = static_cast<uint64_t>(geo_.blocks) * geo_.blockBytes();
        if (static_cast<uint64_t>(size) > capacity)
            fail(line, "image", "image '" + p + "' holds " + std::to_string(size) +
                                    " bytes, more than the device's " + std::to_string(capacity));
        std::vector<uint8_t> data(static_cast<std::size_t>(size));
        in.seekg(0);
        if (!in.read(reinterpret_cast<char*>(data.data()), size)) fail(line, "image", "cannot read image '" + p + "'");
        return data;
    }

    std::string path_;
    sim::job::Geometry geo_;
    const toml::node* imageNode_ = nullptr;
};

}  // namespace

Job parseJob(const std::string& text, const std::string& path) { return Parser(path).parse(text); }

Job loadJobFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BadJobFile(path, 0, "", std::string("cannot read job file: ") + std::strerror(errno));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parseJob(text, path);
}

}  // namespace nandprog
