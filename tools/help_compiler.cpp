// The help compiler: turns the plain-text help source into the help file TBX.HLP.
//
// Source: lines "@topic NUMBER TITLE" start a topic of the context section (section 1); the
// lines after it, up to the next "@topic", are its body (trailing blank lines dropped).
// Lines starting with "#" outside a body are comments.
//
// File: a header (section count, then per section the 32-bit offset of its topic table and
// its 16-bit topic count), then the topic tables (one 32-bit offset per topic and one that
// ends the last topic), then the topics. A topic is: body line count, widest line, then the
// title and the body lines, each ended by a line feed. Each line is compressed: a run of four
// or more equal characters becomes 127, count, character; "the " becomes 31; the thirty
// digrams become 1 .. 30 (never 10, the line end); then a blank followed by a code 1 .. 127
// becomes that code + 128. Numbers are little-endian.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int CONTEXT_SECTION = 1;
constexpr int SECTION_COUNT = 2;
constexpr size_t MAX_TOPIC_BYTES = 2000;
constexpr size_t MAX_LINE = 100;
constexpr size_t MAX_TITLE = 70;
constexpr int MAX_TOPIC_NUMBER = 4000;

const char* const DIGRAMS[31] = {nullptr, "he", "th",    "er", "in", "te", "is", "or",
                                 "re",    "el", nullptr, "an", "es", "nt", "to", "on",
                                 "en",    "le", "um",    "ou", "be", "ll", "ne", "lp",
                                 "ng",    "ti", "st",    "fo", "co", "pr", "ar"};

struct Topic {
    std::string title;              // line 0
    std::vector<std::string> body;  // lines 1 .. n
    int source_line;                // where "@topic" stood, for messages
};

// One compressed token: its bytes, and whether a blank before it may be folded into it.
struct Token {
    std::string bytes;
    bool foldable;
};

std::vector<Token> tokenize(const std::string& line) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        size_t run = 1;
        while (i + run < line.size() && line[i + run] == line[i] && run < 127)
            ++run;
        if (run >= 4) {
            tokens.push_back({std::string{'\x7f', static_cast<char>(run), line[i]}, true});
            i += run;
            continue;
        }
        if (line.compare(i, 4, "the ") == 0) {
            tokens.push_back({std::string(1, '\x1f'), true});
            i += 4;
            continue;
        }
        int code = 0;
        for (int d = 1; d <= 30 && i + 1 < line.size(); ++d) {
            if (DIGRAMS[d] && line.compare(i, 2, DIGRAMS[d]) == 0) {
                code = d;
                break;
            }
        }
        if (code) {
            tokens.push_back({std::string(1, static_cast<char>(code)), true});
            i += 2;
            continue;
        }
        tokens.push_back({std::string(1, line[i]), true});
        ++i;
    }
    return tokens;
}

std::string compress_line(const std::string& line) {
    for (unsigned char c : line) {
        if (c >= 128)
            return "\x80" + line;  // kept as it is: no blank folding, no codes
    }
    std::vector<Token> tokens = tokenize(line);
    std::string out;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].bytes == " " && i + 1 < tokens.size() && tokens[i + 1].foldable) {
            unsigned char first = static_cast<unsigned char>(tokens[i + 1].bytes[0]);
            out += static_cast<char>(first + 128);
            out += tokens[i + 1].bytes.substr(1);
            ++i;
            continue;
        }
        out += tokens[i].bytes;
    }
    return out;
}

bool fail(const std::string& message) {
    std::cerr << "help compiler: " << message << "\n";
    return false;
}

bool check_text(const std::string& text, size_t limit, int line_no, const char* what) {
    if (text.size() > limit) {
        return fail("line " + std::to_string(line_no) + ": " + what + " longer than " +
                    std::to_string(limit) + " characters");
    }
    for (unsigned char c : text) {
        if (c < 32 || c == 127) {
            return fail("line " + std::to_string(line_no) + ": control character in text");
        }
    }
    return true;
}

bool parse_source(std::istream& in, std::map<int, Topic>& topics) {
    std::string line;
    int line_no = 0;
    Topic* current = nullptr;
    while (std::getline(in, line)) {
        ++line_no;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("@topic", 0) == 0) {
            std::istringstream words(line.substr(6));
            int number = -1;
            words >> number;
            std::string title;
            std::getline(words, title);
            size_t start = title.find_first_not_of(' ');
            title = start == std::string::npos ? "" : title.substr(start);
            if (number < 0 || number > MAX_TOPIC_NUMBER) {
                return fail("line " + std::to_string(line_no) + ": bad topic number");
            }
            if (topics.count(number)) {
                return fail("line " + std::to_string(line_no) + ": topic " +
                            std::to_string(number) + " given twice");
            }
            if (!check_text(title, MAX_TITLE, line_no, "title"))
                return false;
            current = &topics[number];
            current->title = title;
            current->source_line = line_no;
            continue;
        }
        if (!current) {
            if (line.empty() || line[0] == '#')
                continue;
            return fail("line " + std::to_string(line_no) + ": text before the first @topic");
        }
        if (!check_text(line, MAX_LINE, line_no, "line"))
            return false;
        current->body.push_back(line);
    }
    for (auto& [number, topic] : topics) {
        while (!topic.body.empty() && topic.body.back().empty())
            topic.body.pop_back();
        if (topic.body.size() > 255) {
            return fail("topic " + std::to_string(number) + ": more than 255 lines");
        }
    }
    return true;
}

bool encode_topic(int number, const Topic& topic, std::string& out) {
    size_t widest = topic.title.size();
    for (const std::string& l : topic.body)
        widest = std::max(widest, l.size());
    out.clear();
    out += static_cast<char>(topic.body.size());
    out += static_cast<char>(widest);
    out += compress_line(topic.title) + "\n";
    for (const std::string& l : topic.body)
        out += compress_line(l) + "\n";
    if (out.size() > MAX_TOPIC_BYTES) {
        return fail("topic " + std::to_string(number) + ": " + std::to_string(out.size()) +
                    " bytes compressed, more than " + std::to_string(MAX_TOPIC_BYTES));
    }
    return true;
}

void put16(std::string& s, size_t at, uint32_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}
void put32(std::string& s, size_t at, uint32_t v) {
    put16(s, at, v & 0xFFFF);
    put16(s, at + 2, v >> 16);
}

bool build_file(const std::map<int, Topic>& topics, std::string& file) {
    int count = topics.empty() ? 0 : topics.rbegin()->first + 1;
    size_t header = 2 + 6 * SECTION_COUNT;
    size_t table0 = header;  // section 0: no topics, one end offset
    size_t table1 = table0 + 4;
    size_t data = table1 + 4 * (static_cast<size_t>(count) + 1);
    file.assign(data, '\0');
    put16(file, 0, SECTION_COUNT);
    put32(file, 2, static_cast<uint32_t>(table0));
    put16(file, 6, 0);
    put32(file, 2 + 6 * CONTEXT_SECTION, static_cast<uint32_t>(table1));
    put16(file, 6 + 6 * CONTEXT_SECTION, static_cast<uint16_t>(count));
    put32(file, table0, static_cast<uint32_t>(data));
    for (int t = 0; t <= count; ++t) {
        put32(file, table1 + 4 * static_cast<size_t>(t), static_cast<uint32_t>(file.size()));
        auto it = topics.find(t);
        if (t < count && it != topics.end()) {
            std::string bytes;
            if (!encode_topic(t, it->second, bytes))
                return false;
            file += bytes;
        }
    }
    return true;
}

bool write_atomically(const std::string& path, const std::string& bytes) {
    std::string temp = path + ".tmp";
    FILE* f = fopen(temp.c_str(), "wb");
    if (!f)
        return fail("cannot create " + temp + ": " + strerror(errno));
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        remove(temp.c_str());
        return fail("cannot write " + path + ": " + strerror(errno));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: tbx-helpc SOURCE.txt OUTPUT.HLP\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "help compiler: cannot open " << argv[1] << "\n";
        return 1;
    }
    std::map<int, Topic> topics;
    std::string file;
    if (!parse_source(in, topics) || !build_file(topics, file))
        return 1;
    return write_atomically(argv[2], file) ? 0 : 1;
}
