// SPDX-License-Identifier: GPL-3.0-or-later
// A year's download of electronic invoices imported into the books: 1,000
// stamped CFDI 4.0 files in the zip the SAT gives, each figure beside its
// floor measured in the same iteration on the same files.
//
// - The preview: InvoicePreview to Done on a fresh session (every file read,
//   judged against the books and the files before it, and written as a
//   FacturasCfdi row), against the least work that meets every byte and
//   stores the same rows: libzip inflating each member, QXmlStreamReader
//   stepping through it, and the store's bulk insert of the FacturasCfdi
//   rows the preview wrote (read back) into books without them.
// - The write ("Importar"): InvoiceWriter to Done after that preview,
//   against the same reading of the zip, each member written as its kept
//   file and the folder put to the disk once, and the bulk insert of every
//   record the write left in the books (documents, debtors and creditors,
//   their RFCs, operations, payments, the import's log and its rows, read
//   back) into fresh books, one batch a table.
// The import as the user meets it is the two together (the preview, then
// "Importar").
//
// The books are made afresh for every iteration, ours and the floor's
// alike: new ones holding only the business's RFC, and books holding last
// year's import too (1,000 files of 2025 from the same customers and
// suppliers, imported before the clock starts), where every party is found
// by its RFC and every look-up meets a year of records. The files are those of a
// small business's year: 400 sales paid at once (PUE) and 200 to be paid
// later (PPD) to 40 customers, 100 purchases paid at once and 100 later from
// 20 suppliers, 100 receipts of payments (Pagos 2.0) each paying one
// deferred sale in full, and 100 credit notes each taking a tenth off
// another; 1 to 8 concepts each, with seals and certificates of the real
// lengths. The counts are checked: every file new, 800 documents and 700
// payments written, none waiting.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <QByteArray>
#include <QXmlStreamReader>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench_register.h"
#include "data/access/context.h"
#include "data/schema/tables.h"
#include "einvoices/company.h"
#include "einvoices/invoice_preview.h"
#include "einvoices/invoice_session.h"
#include "einvoices/invoice_writer.h"

namespace fin::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 1000;
constexpr const char* kBusiness = "MIE150301K2A";
constexpr int64_t kDocuments = 800;
constexpr int64_t kPayments = 700;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "bench_invoice_import: %s\n", why.c_str());
  std::exit(1);
}

// --- the files -------------------------------------------------------------

std::string money(int64_t cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(cents / 100),
                static_cast<long long>(cents % 100));
  return text;
}

// The files of a year are numbered on from the year before's, so no UUID repeats.
int year = 2026;

std::string uuidOf(int i) {
  const int n = i + (year - 2025) * kFiles;
  char text[40];
  std::snprintf(text, sizeof text, "%08X-1A2B-4C3D-8E4F-%012X", n * 7919, n);
  return text;
}

std::string base64Run(std::mt19937& random, size_t length) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out(length, 'A');
  for (char& c : out) c = kAlphabet[random() % 64];
  return out;
}

// A company's RFC of 12 characters: three letters, a date, a homoclave.
std::string companyRfc(char first, int n) {
  std::string rfc = {first, static_cast<char>('A' + n % 26), static_cast<char>('A' + n / 26)};
  char rest[16];
  std::snprintf(rest, sizeof rest, "9907%02dQ8%d", 1 + n % 28, n % 10);
  return rfc + rest;
}

std::string dateOf(int i) {
  char text[24];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT10:%02d:00", year, 1 + i * 12 / kFiles, 1 + i % 28, i % 60);
  return text;
}

enum class Kind { SalePue, SalePpd, PurchasePue, PurchasePpd, Receipt, CreditNote };

// The kind of file i, in blocks of ten: four sales paid at once, a purchase
// of each method, two deferred sales, the receipt paying the first of them
// (i - 2) and a credit note on the second (i - 2).
Kind kindOf(int i) {
  static constexpr Kind kBlock[10] = {Kind::SalePue, Kind::SalePue,  Kind::SalePue,      Kind::SalePue,
                                      Kind::PurchasePue, Kind::PurchasePpd, Kind::SalePpd, Kind::SalePpd,
                                      Kind::Receipt, Kind::CreditNote};
  return kBlock[i % 10];
}

struct Party {
  std::string rfc, name;
};

// The customer of a block of ten files, and its supplier.
Party customerOf(int i) { return {companyRfc('C', i / 10 % 40), "CLIENTE " + std::to_string(i / 10 % 40)}; }
Party supplierOf(int i) { return {companyRfc('P', i / 10 % 20), "PROVEEDOR " + std::to_string(i / 10 % 20)}; }

struct Concepts {
  std::string xml;
  int64_t subtotal = 0, taxes = 0;
};

Concepts conceptsOf(int i, int count, std::mt19937& random, int64_t fixed) {
  Concepts c;
  c.xml = "  <cfdi:Conceptos>\n";
  for (int n = 0; n < count; ++n) {
    const int64_t amount = fixed ? fixed : 1000 + static_cast<int64_t>(random() % 500000);
    c.subtotal += amount;
    c.taxes += amount * 16 / 100;
    c.xml += "    <cfdi:Concepto ClaveProdServ=\"43211507\" Cantidad=\"1\" ClaveUnidad=\"H87\" Descripcion=\"Artículo " +
             std::to_string(n + 1) + " de la factura " + std::to_string(i) + "\" ValorUnitario=\"" + money(amount) +
             "\" Importe=\"" + money(amount) + "\" ObjetoImp=\"02\">\n      <cfdi:Impuestos><cfdi:Traslados>" +
             "<cfdi:Traslado Base=\"" + money(amount) + "\" Impuesto=\"002\" TipoFactor=\"Tasa\" "
             "TasaOCuota=\"0.160000\" Importe=\"" + money(amount * 16 / 100) +
             "\"/></cfdi:Traslados></cfdi:Impuestos>\n    </cfdi:Concepto>\n";
  }
  c.xml += "  </cfdi:Conceptos>\n";
  return c;
}

std::string stamp(int i, std::mt19937& random) {
  return "    <tfd:TimbreFiscalDigital xmlns:tfd=\"http://www.sat.gob.mx/TimbreFiscalDigital\" Version=\"1.1\" UUID=\"" +
         uuidOf(i) + "\" FechaTimbrado=\"" + dateOf(i) + "\" RfcProvCertif=\"PAC070101AB1\" SelloCFD=\"" +
         base64Run(random, 344) + "\" NoCertificadoSAT=\"00001000000509876543\" SelloSAT=\"" + base64Run(random, 344) +
         "\"/>\n";
}

std::string opening(int i, const char* serie, std::mt19937& random) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cfdi:Comprobante xmlns:cfdi=\"http://www.sat.gob.mx/cfd/4\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"http://www.sat.gob.mx/cfd/4 "
         "http://www.sat.gob.mx/sitio_internet/cfd/4/cfdv40.xsd\" Version=\"4.0\" Serie=\"" + std::string(serie) +
         "\" Folio=\"" + std::to_string(i + 1) + "\" Fecha=\"" + dateOf(i) + "\" Sello=\"" + base64Run(random, 344) +
         "\" NoCertificado=\"00001000000512345678\" Certificado=\"" + base64Run(random, 1900) + "\"";
}

// One stamped CFDI 4.0 of file i; `totals` holds the totals of the files before it.
std::string generatedCfdi(int i, std::mt19937& random, std::vector<int64_t>& totals) {
  const Kind kind = kindOf(i);
  const Party us{kBusiness, "MI EMPRESA DE PRUEBA"};
  const bool purchase = kind == Kind::PurchasePue || kind == Kind::PurchasePpd;
  const Party issuer = purchase ? supplierOf(i) : us;
  const Party receiver = purchase ? us : customerOf(i);
  const auto parties = "  <cfdi:Emisor Rfc=\"" + issuer.rfc + "\" Nombre=\"" + issuer.name +
                       "\" RegimenFiscal=\"601\"/>\n  <cfdi:Receptor Rfc=\"" + receiver.rfc + "\" Nombre=\"" +
                       receiver.name + "\" DomicilioFiscalReceptor=\"44100\" RegimenFiscalReceptor=\"601\" UsoCFDI=\"" +
                       (kind == Kind::Receipt ? "CP01" : "G03") + "\"/>\n";
  std::string xml;
  if (kind == Kind::Receipt) {
    const int64_t paid = totals[static_cast<size_t>(i - 2)];
    xml = opening(i, "P", random) +
          " SubTotal=\"0\" Moneda=\"XXX\" Total=\"0\" TipoDeComprobante=\"P\" Exportacion=\"01\" "
          "LugarExpedicion=\"06600\">\n" + parties +
          "  <cfdi:Conceptos>\n    <cfdi:Concepto ClaveProdServ=\"84111506\" Cantidad=\"1\" ClaveUnidad=\"ACT\" "
          "Descripcion=\"Pago\" ValorUnitario=\"0\" Importe=\"0\" ObjetoImp=\"01\"/>\n  </cfdi:Conceptos>\n"
          "  <cfdi:Complemento>\n    <pago20:Pagos xmlns:pago20=\"http://www.sat.gob.mx/Pagos20\" Version=\"2.0\">"
          "<pago20:Totales MontoTotalPagos=\"" + money(paid) + "\"/>\n      <pago20:Pago FechaPago=\"" + dateOf(i) +
          "\" FormaDePagoP=\"03\" MonedaP=\"MXN\" TipoCambioP=\"1\" Monto=\"" + money(paid) +
          "\">\n        <pago20:DoctoRelacionado IdDocumento=\"" + uuidOf(i - 2) +
          "\" MonedaDR=\"MXN\" EquivalenciaDR=\"1\" NumParcialidad=\"1\" ImpSaldoAnt=\"" + money(paid) +
          "\" ImpPagado=\"" + money(paid) + "\" ImpSaldoInsoluto=\"0.00\" ObjetoImpDR=\"01\"/>\n"
          "      </pago20:Pago>\n    </pago20:Pagos>\n" + stamp(i, random) + "  </cfdi:Complemento>\n</cfdi:Comprobante>\n";
    totals.push_back(0);
    return xml;
  }
  const bool note = kind == Kind::CreditNote;
  // A credit note gives back a tenth of the sale before it, in one concept.
  const Concepts concepts =
      note ? conceptsOf(i, 1, random, totals[static_cast<size_t>(i - 2)] / 10 * 100 / 116)
           : conceptsOf(i, 1 + static_cast<int>(random() % 8), random, 0);
  const bool deferred = kind == Kind::SalePpd || kind == Kind::PurchasePpd;
  xml = opening(i, note ? "NC" : purchase ? "F" : "A", random) + " FormaPago=\"" + (deferred ? "99" : "03") +
        "\" CondicionesDePago=\"" + (deferred ? "Crédito 30 días" : "CONTADO") + "\" SubTotal=\"" +
        money(concepts.subtotal) + "\" Moneda=\"MXN\" Total=\"" + money(concepts.subtotal + concepts.taxes) +
        "\" TipoDeComprobante=\"" + (note ? "E" : "I") + "\" MetodoPago=\"" + (deferred ? "PPD" : "PUE") +
        "\" Exportacion=\"01\" LugarExpedicion=\"06600\">\n";
  if (note)
    xml += "  <cfdi:CfdiRelacionados TipoRelacion=\"01\"><cfdi:CfdiRelacionado UUID=\"" + uuidOf(i - 2) +
           "\"/></cfdi:CfdiRelacionados>\n";
  xml += parties + concepts.xml + "  <cfdi:Impuestos TotalImpuestosTrasladados=\"" + money(concepts.taxes) +
         "\"><cfdi:Traslados><cfdi:Traslado Base=\"" + money(concepts.subtotal) +
         "\" Impuesto=\"002\" TipoFactor=\"Tasa\" TasaOCuota=\"0.160000\" Importe=\"" + money(concepts.taxes) +
         "\"/></cfdi:Traslados></cfdi:Impuestos>\n  <cfdi:Complemento>\n" + stamp(i, random) +
         "  </cfdi:Complemento>\n</cfdi:Comprobante>\n";
  totals.push_back(concepts.subtotal + concepts.taxes);
  return xml;
}

struct Download {
  fs::path zip;
  int64_t bytes = 0;
};

std::vector<fs::path> madeZips;  // removed at the end

// The 1,000 files of `of` (2025 or 2026) in one zip, as the SAT's download gives them.
Download made(int of) {
  year = of;
  Download d{.zip = fs::temp_directory_path() /
                    ("finanzas-bench-cfdi-" + std::to_string(of) + "-" + std::to_string(::getpid()) + ".zip"),
             .bytes = 0};
  madeZips.push_back(d.zip);
  {
    std::mt19937 random(static_cast<unsigned>(of));
    std::vector<int64_t> totals;
    std::vector<std::string> files;
    for (int i = 0; i < kFiles; ++i) {
      files.push_back(generatedCfdi(i, random, totals));
      d.bytes += static_cast<int64_t>(files.back().size());
    }
    int error = 0;
    zip_t* archive = zip_open(d.zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) die("cannot write the zip");
    for (int i = 0; i < kFiles; ++i) {
      const std::string& bytes = files[static_cast<size_t>(i)];
      zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
      if (zip_file_add(archive, (uuidOf(i) + ".xml").c_str(), source, ZIP_FL_ENC_UTF_8) < 0) die("cannot fill the zip");
    }
    if (zip_close(archive) != 0) die("cannot close the zip");
  }
  year = 2026;
  return d;
}

// The year imported, and the year before it that some books hold already.
const Download& download() {
  static const Download d = made(2026);
  return d;
}
const Download& lastYear() {
  static const Download d = made(2025);
  return d;
}

// --- the books -------------------------------------------------------------

einvoices::InvoiceSource sourceOf(const Download& files, Date day) {
  return {.paths = {files.zip}, .rfc = kBusiness, .day = day};
}

// New books holding the business's RFC and, when `withLastYear`, last
// year's files imported (not timed), in a directory of their own.
class Books {
 public:
  Books(const std::string& name, bool withLastYear)
      : dir_(fs::temp_directory_path() / ("finanzas-bench-cfdi-books-" + name + "-" + std::to_string(::getpid()))),
        messages_(presenter_) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    context_.emplace(dir_, messages_);
    if (!einvoices::storeCompany(*context_, {.rfc = kBusiness, .name = "MI EMPRESA DE PRUEBA"}))
      die("cannot store the business's RFC");
    if (withLastYear) importLastYear();
  }
  ~Books() {
    context_.reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  Context& context() { return *context_; }
  const fs::path& dir() const { return dir_; }
  int shown() const { return presenter_.shown; }

 private:
  fs::path dir_;
  SilentPresenter presenter_;
  Messages messages_;
  std::optional<Context> context_;

  void importLastYear() {
    einvoices::InvoiceSession session(*context_, sourceOf(lastYear(), *Date::fromYmd(2026, 1, 15)));
    einvoices::InvoicePreview preview(session);
    if (runToEnd(preview).state != Step::State::Done) die("last year's preview failed: " + preview.failure());
    einvoices::InvoiceWriter writer(session);
    if (runToEnd(writer).state != Step::State::Done) die("last year's write failed: " + writer.failure());
    if (session.counts().documents != kDocuments) die("last year's import is not whole");
  }
};

// The tables the write fills, the FacturasCfdi rows last.
const std::vector<TableId> kWritten = {TableId::Deudores, TableId::Acree,     TableId::RfcTerceros,
                                      TableId::cxc,      TableId::cxp,       TableId::Operacio,
                                      TableId::PagosCfdi, TableId::ImportFacturas, TableId::FacturasCfdi};

// The records of `table` numbered after `afterRecno`, in file order.
std::vector<Record> recordsOf(Context& context, TableId table, int64_t afterRecno = 0) {
  TablesInUse open(context, {table});
  std::vector<Record> out;
  Record scratch(table);
  if (!context.file(table).reader().scanRecords(scratch, [&](const Record& r, int64_t recno) {
        if (recno > afterRecno) out.push_back(r);
        return true;
      }))
    die("cannot read back a table");
  return out;
}

int64_t lastRecno(Context& context, TableId table) {
  TablesInUse open(context, {table});
  int64_t last = 0;
  Record scratch(table);
  if (!context.file(table).reader().scanRecords(scratch, [&](const Record&, int64_t recno) {
        last = recno;
        return true;
      }))
    die("cannot read a table");
  return last;
}

// The floor's store: `records` inserted into `table` in one batch.
void bulkInsert(Context& context, TableId table, const std::vector<Record>& records) {
  TablesInUse open(context, {table});
  FileAccess& file = context.file(table);
  if (!file.use()) die("cannot open a table");
  Status s = file.beginBatch();
  for (size_t i = 0; s && i < records.size(); ++i) {
    file.buffer() = records[i];
    s = file.insert();
  }
  if (s) s = file.commitBatch();
  if (!s) die("the bulk insert failed: " + s.errorText());
}

// --- the floor's reading ---------------------------------------------------

// Every member of the zip inflated and stepped through, token by token;
// `each` receives its name and bytes. The number of members read whole and
// without an XML error.
template <typename Each>
int tokeniseZip(Each each) {
  int error = 0;
  zip_t* archive = zip_open(download().zip.c_str(), ZIP_RDONLY, &error);
  if (!archive) die("cannot open the zip");
  int good = 0;
  std::string bytes;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    bytes.resize(stat.size);
    zip_file_t* member = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    const zip_int64_t got = zip_fread(member, bytes.data(), bytes.size());
    zip_fclose(member);
    QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    while (!xml.atEnd()) xml.readNext();
    if (got == static_cast<zip_int64_t>(bytes.size()) && !xml.hasError()) {
      ++good;
      each(stat.name, bytes);
    }
  }
  zip_discard(archive);
  return good;
}

// The least work of keeping a file: written whole into one folder (made
// beforehand) and closed; the disk is flushed once at the end.
void keep(const fs::path& folder, const std::string& name, const std::string& bytes) {
  const fs::path path = folder / name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::close(fd) != 0)
    die("the floor cannot keep a file");
}

void flushDisk(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::syncfs(fd) != 0) die("cannot flush the disk");
  ::close(fd);
}

// --- the benchmark ---------------------------------------------------------

void checkPreview(const einvoices::InvoiceCounts& c) {
  if (c.files != kFiles || c.fresh != kFiles || c.duplicates != 0 || c.refused != 0)
    die("the preview found " + std::to_string(c.fresh) + " new, " + std::to_string(c.duplicates) + " duplicate and " +
        std::to_string(c.refused) + " refused of " + std::to_string(c.files) + " files");
}

void checkWrite(const einvoices::InvoiceCounts& c) {
  if (c.documents != kDocuments || c.payments != kPayments || c.waiting != 0)
    die("the write gave " + std::to_string(c.documents) + " documents, " + std::to_string(c.payments) +
        " payments and " + std::to_string(c.waiting) + " waiting");
}

// state.range(0): 0 for new books, 1 for books holding last year's import.
void BM_ImportAYear(benchmark::State& state) {
  const bool withLastYear = state.range(0) != 0;
  (void)download();
  if (withLastYear) (void)lastYear();
  double preview = 0, write = 0, previewFloor = 0, writeFloor = 0;
  for (auto _ : state) {
    std::vector<Record> previewRows;
    std::map<TableId, std::vector<Record>> written;
    {
      Books books("ours", withLastYear);
      std::map<TableId, int64_t> before;
      for (TableId t : kWritten) before[t] = lastRecno(books.context(), t);
      einvoices::InvoiceSession session(books.context(), sourceOf(download(), *Date::fromYmd(2027, 1, 15)));
      auto start = Clock::now();
      {
        einvoices::InvoicePreview job(session);
        if (runToEnd(job).state != Step::State::Done) die("the preview failed: " + job.failure());
      }
      const double previewed = seconds(Clock::now() - start);
      checkPreview(session.counts());
      previewRows = recordsOf(books.context(), TableId::FacturasCfdi, before[TableId::FacturasCfdi]);
      start = Clock::now();
      {
        einvoices::InvoiceWriter job(session);
        if (runToEnd(job).state != Step::State::Done) die("the write failed: " + job.failure());
      }
      const double wrote = seconds(Clock::now() - start);
      checkWrite(session.counts());
      if (books.shown() != 0) die("a message was shown");
      for (TableId t : kWritten) written[t] = recordsOf(books.context(), t, before[t]);
      preview += previewed;
      write += wrote;
      state.SetIterationTime(previewed + wrote);
      std::fprintf(stderr, "  ours: preview %.3f s, write %.3f s\n", previewed, wrote);
    }
    {
      Books books("floor-preview", withLastYear);
      const auto start = Clock::now();
      const int read = tokeniseZip([](const char*, const std::string&) {});
      bulkInsert(books.context(), TableId::FacturasCfdi, previewRows);
      const double elapsed = seconds(Clock::now() - start);
      if (read != kFiles) die("the floor read " + std::to_string(read) + " members");
      previewFloor += elapsed;
      std::fprintf(stderr, "  floor: preview %.3f s\n", elapsed);
    }
    {
      Books books("floor-write", withLastYear);
      const auto start = Clock::now();
      const fs::path folder = books.dir() / "cfdi" / "2026";
      fs::create_directories(folder);
      const int read = tokeniseZip([&](const char* name, const std::string& bytes) { keep(folder, name, bytes); });
      flushDisk(books.dir());
      for (TableId t : kWritten) bulkInsert(books.context(), t, written[t]);
      const double elapsed = seconds(Clock::now() - start);
      if (read != kFiles) die("the floor read " + std::to_string(read) + " members");
      writeFloor += elapsed;
      std::fprintf(stderr, "  floor: write %.3f s\n", elapsed);
    }
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["preview_s"] = preview / n;
  state.counters["preview_floor_s"] = previewFloor / n;
  state.counters["preview_ratio"] = preview / previewFloor;
  state.counters["write_s"] = write / n;
  state.counters["write_floor_s"] = writeFloor / n;
  state.counters["write_ratio"] = write / writeFloor;
  state.counters["import_s"] = (preview + write) / n;
  state.counters["import_ratio"] = (preview + write) / (previewFloor + writeFloor);
  state.counters["zip_MiB"] = static_cast<double>(fs::file_size(download().zip)) / (1024.0 * 1024.0);
  state.counters["xml_MiB"] = static_cast<double>(download().bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ImportAYear)->Arg(0)->Arg(1)->ArgNames({"last_year"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace fin::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  for (const auto& zip : fin::bench::madeZips) std::filesystem::remove(zip, ignored);
  return 0;
}
