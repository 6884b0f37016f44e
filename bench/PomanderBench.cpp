// Figures for how Pomander spends its time, each measured beside a baseline
// in the same run. bench/run.sh builds this and prints the ratios.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QStringListModel>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ContainerFixture.h"
#include "formats/Containers.h"
#include "GoodsDlg.h"
#include "live/RetroArch.h"
#include "RetroArchFixture.h"
#include "game/ItemCatalog.h"
#include "game/GameText.h"
#include "game/PartyData.h"
#include "io/Platform.h"
#include "StateFixture.h"

namespace {

TempDir& Scratch()
{
    static TempDir dir;
    return dir;
}

// Reading the party from a real-sized state, and from a 64 MiB file: the
// reader seeks to the party, so the file's size must not matter.
void ReadParty(benchmark::State& state, std::size_t size)
{
    std::vector<std::uint8_t> bytes = StateFixture().bytes;
    bytes.resize(size, 0x55);
    const auto path = Scratch().Write("read-" + std::to_string(size) + ".zst", bytes);
    std::FILE* f = std::fopen(path.c_str(), "rb+");
    PartyData party{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadPartyData(f, party));
    }
    std::fclose(f);
}
BENCHMARK_CAPTURE(ReadParty, real_state_275KB, kZsnesStateSize);
BENCHMARK_CAPTURE(ReadParty, file_64MiB, std::size_t{64} << 20);

// A gzip Snes9x state of about 1 MiB: its RAM and VRAM random, as a game's are
// near enough for a compressor.
const ByteVector& LargeGzipState()
{
    static const ByteVector file = [] {
        long ramAt = 0;
        ByteVector ram = WorkRam(3);
        ByteVector stream = Snes9xStream(ram, "Removed", ramAt);
        stream.resize(stream.size() + (900u << 10), 0x11);  // stands for the rest of the blocks
        for (std::size_t i = stream.size() - (900u << 10); i < stream.size(); ++i)
            stream[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
        return Gzip(stream);
    }();
    return file;
}

// Opening a gzip state down to its work RAM and building the file again, as
// `set` does around an edit, against inflating and deflating the same file
// with zlib as `gzip -dc | gzip -c` does.
void GzipStateOpenAndBuild(benchmark::State& state)
{
    const ByteVector& file = LargeGzipState();
    std::string error;
    for (auto _ : state) {
        auto opened = OpenContainer(file, error);
        opened->inner[static_cast<std::size_t>(opened->imageBase + 478)] ^= 1;
        benchmark::DoNotOptimize(BuildContainer(*opened, error));
    }
}
BENCHMARK(GzipStateOpenAndBuild)->Unit(benchmark::kMillisecond);

void GzipDecompressAndCompress(benchmark::State& state)
{
    const ByteVector& file = LargeGzipState();
    for (auto _ : state) {
        ByteVector stream = Gunzip(file);
        stream[1000] ^= 1;
        benchmark::DoNotOptimize(Gzip(stream));
    }
}
BENCHMARK(GzipDecompressAndCompress)->Unit(benchmark::kMillisecond);

// The game running in RetroArch, started once for the figures that need it.
RunningRetroArch& LiveGame()
{
    // Ended, by its id, when the program ends.
    static RunningRetroArch retroarch(Scratch().path() / "retroarch");
    static const bool seeded = (retroarch.SeedParty(), true);
    (void)seeded;
    return retroarch;
}

// Connecting to the running game (GET_STATUS, then the image and characters
// read), against the same two round trips by a minimal client.
void RetroArchConnect(benchmark::State& state)
{
    RetroArchAddress address;
    address.port = LiveGame().Port();
    RetroArchLink link(address);
    std::string error;
    for (auto _ : state)
        benchmark::DoNotOptimize(link.Connect(error));
}
BENCHMARK(RetroArchConnect)->Unit(benchmark::kMillisecond);

// A minimal client: one connected socket, a datagram out, a datagram back.
class RawClient {
public:
    explicit RawClient(int port) : fd_(socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~RawClient() { close(fd_); }
    std::size_t Ask(const char* command)
    {
        send(fd_, command, std::strlen(command), 0);
        return static_cast<std::size_t>(recv(fd_, buffer_, sizeof buffer_, 0));
    }

private:
    int fd_;
    char buffer_[65536];
};

// Sixteen fields of an Apply, each apart from the next so that each is a
// write of its own: in the image, for member 1.
constexpr long kSixteen[] = {473, 478, 481, 484, 487, 494, 496, 498, 500, 508, 510, 512, 544, 550, 60, 64};

void RawRetroArchConnect(benchmark::State& state)
{
    RawClient client(LiveGame().Port());
    for (auto _ : state) {
        benchmark::DoNotOptimize(client.Ask("GET_STATUS"));
        benchmark::DoNotOptimize(client.Ask("READ_CORE_MEMORY 7e97f5 1043"));
    }
}
BENCHMARK(RawRetroArchConnect)->Unit(benchmark::kMillisecond);

// An Apply's sixteen fields changed, written and read back, against the
// same sixteen writes and one read by the minimal client.
void RetroArchApply(benchmark::State& state)
{
    RetroArchAddress address;
    address.port = LiveGame().Port();
    RetroArchLink link(address);
    std::string error;
    auto game = link.Connect(error);
    std::uint8_t v = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> wanted = game->memory;
        ++v;
        for (long at : kSixteen)
            wanted[static_cast<std::size_t>(at + (at >= 473 ? 95 : 0))] = v;
        benchmark::DoNotOptimize(link.Write(*game, wanted, error));
    }
}
BENCHMARK(RetroArchApply)->Unit(benchmark::kMillisecond);

void RawRetroArchApply(benchmark::State& state)
{
    RawClient client(LiveGame().Port());
    std::uint8_t v = 0;
    for (auto _ : state) {
        ++v;
        char command[64];
        for (long at : kSixteen) {
            std::snprintf(command, sizeof command, "WRITE_CORE_MEMORY %lx %02X", 0x7E97F5 + at + (at >= 473 ? 95 : 0),
                          v);
            benchmark::DoNotOptimize(client.Ask(command));
        }
        benchmark::DoNotOptimize(client.Ask("READ_CORE_MEMORY 7e97f5 1043"));
    }
}
BENCHMARK(RawRetroArchApply)->Unit(benchmark::kMillisecond);

// What Apply writes: a member's fourteen fields and both money values, each
// flushed to the file, then the sync to the disk.
void ApplyMember(benchmark::State& state)
{
    const auto path = Scratch().Write("apply.zst", StateFixture().bytes);
    std::FILE* f = std::fopen(path.c_str(), "rb+");
    PartyData party{};
    const std::uint8_t name[kNameLength] = {EncodeGameChar('N'), EncodeGameChar('e'), EncodeGameChar('s'), EncodeGameChar('s'), 0};
    std::uint8_t v = 0;
    for (auto _ : state) {
        ++v;
        IoResult r = party.WriteNameBytes(f, name, 1);
        r = party.WriteHP(f, v, 1);
        r = party.WriteMaxHP(f, v, 1);
        r = party.WritePP(f, v, 1);
        r = party.WriteMaxPP(f, v, 1);
        r = party.WriteExp(f, v, 1);
        r = party.WriteLevel(f, v, 1);
        r = party.WriteOffense(f, v, 1);
        r = party.WriteDefense(f, v, 1);
        r = party.WriteSpeed(f, v, 1);
        r = party.WriteGuts(f, v, 1);
        r = party.WriteVitality(f, v, 1);
        r = party.WriteIQ(f, v, 1);
        r = party.WriteLuck(f, v, 1);
        r = party.WriteMoneyInBank(f, v);
        r = party.WriteMoneyOnHand(f, v);
        benchmark::DoNotOptimize(SyncFile(f));
    }
    std::fclose(f);
}
BENCHMARK(ApplyMember);

// Baseline: the same sixteen fields' bytes put in place by sixteen pwrite
// calls, then the same sync: the plainest way to do Apply's work.
void ApplyMemberByPwrite(benchmark::State& state)
{
    const auto path = Scratch().Write("apply-pwrite.zst", StateFixture().bytes);
    const int fd = open(path.c_str(), O_RDWR);
    const Field fields[] = {Field::Name,    Field::HP,      Field::MaxHP,    Field::PP,   Field::MaxPP, Field::Exp,
                            Field::Level,   Field::Offense, Field::Defense,  Field::Speed, Field::Guts,
                            Field::Vitality, Field::IQ,     Field::Luck,     Field::MoneyInBank, Field::MoneyOnHand};
    std::uint8_t bytes[5] = {};
    for (auto _ : state) {
        ++bytes[0];
        for (Field field : fields) {
            const int width = field == Field::Name ? kNameLength : LayoutOf(field).width;
            benchmark::DoNotOptimize(pwrite(fd, bytes, static_cast<std::size_t>(width), FieldOffset(field, 1)));
        }
        benchmark::DoNotOptimize(fsync(fd));
    }
    close(fd);
}
BENCHMARK(ApplyMemberByPwrite);

// From the Goods click to the dialog shown: fourteen lists of 256 entries.
void GoodsDialogShown(benchmark::State& state)
{
    int items[kGoodsSlotCount] = {};
    auto show = [&] {
        CGoodsDlg dlg(nullptr);
        dlg.SetUp("Ness", items);
        dlg.Create();
        dlg.show();
        QApplication::processEvents();
    };
    show();  // the first window of a kind costs its fonts and styles: not measured
    for (auto _ : state)
        show();
}
BENCHMARK(GoodsDialogShown)->Unit(benchmark::kMillisecond);

// The goods dialog's fourteen lists in plain Qt: boxes of fixed size in two
// columns, sharing one model of the labels, each with its own selection.
void AddSlotBoxes(QWidget& window, const QStringList& labels)
{
    auto* model = new QStringListModel(labels, &window);
    for (int k = 0; k < kGoodsSlotCount; ++k) {
        auto* box = new QComboBox(&window);
        box->setGeometry(k % 2 == 0 ? 30 : 240, 36 + 26 * (k / 2), 190, 24);
        box->setModel(model);
        box->setCurrentIndex(k);
    }
}

// Baseline: those fourteen lists alone, in a plain widget.
void SharedModelCombosShown(benchmark::State& state)
{
    const QStringList labels = CGoodsDlg::ItemLabels();
    auto show = [&] {
        QWidget window;
        AddSlotBoxes(window, labels);
        window.resize(460, 260);
        window.show();
        QApplication::processEvents();
    };
    show();  // warmed up, as the goods dialog is
    for (auto _ : state)
        show();
}
BENCHMARK(SharedModelCombosShown)->Unit(benchmark::kMillisecond);

// Baseline: the whole goods window in plain Qt: the same fourteen boxes on
// their shared model, the group box and the two buttons, in a dialog of fixed size.
void PlainQtGoodsDialogShown(benchmark::State& state)
{
    const QStringList labels = CGoodsDlg::ItemLabels();
    auto show = [&] {
        QDialog window;
        (new QGroupBox(QStringLiteral("Goods:"), &window))->setGeometry(10, 10, 440, 200);
        auto* apply = new QPushButton(QStringLiteral("&Apply Changes"), &window);
        apply->setGeometry(300, 220, 100, 24);
        apply->setDefault(true);
        (new QPushButton(QStringLiteral("&Cancel"), &window))->setGeometry(180, 220, 100, 24);
        AddSlotBoxes(window, labels);
        window.setWindowTitle(QStringLiteral("Ness's Goods"));
        window.setFixedSize(460, 260);
        window.show();
        QApplication::processEvents();
    };
    show();  // warmed up, as the goods dialog is
    for (auto _ : state)
        show();
}
BENCHMARK(PlainQtGoodsDialogShown)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
