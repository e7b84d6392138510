// SPDX-License-Identifier: GPL-3.0-or-later
// Reading 1,000 CFDI files, each figure beside its floor measured in the
// same run on the same files:
//
// - From a folder: InvoiceSource over the folder (its walk and each file's
//   read) and readCfdi of every file into a Cfdi, against the least work that
//   meets every byte the same way: the folder listed and sorted, each file
//   read whole with read(2), and QXmlStreamReader stepped through every
//   token without building anything.
// - From a zip (the SAT's download): the same 1,000 files in one zip,
//   through InvoiceSource, against libzip inflating each member and
//   QXmlStreamReader stepping through it.
//
// Both sides check their count (1,000 CFDIs read; 1,000 files tokenised
// without an XML error), so neither can be fast by skipping work. The files
// are generated at each run into a temporary folder: sales paid at once and
// later, receipts of payments (Pagos 2.0) and credit notes, 1 to 8 concepts
// each, with seals and certificates of the real lengths: 5.6 MB in all.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <QByteArray>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "invoices/cfdi.h"
#include "invoices/invoice_source.h"

namespace fin::bench {
namespace {

namespace fs = std::filesystem;
constexpr int kFiles = 1000;

std::string money(int64_t cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(cents / 100),
                static_cast<long long>(cents % 100));
  return text;
}

std::string uuidOf(int i) {
  char text[40];
  std::snprintf(text, sizeof text, "%08X-1A2B-4C3D-8E4F-%012X", i * 7919, i);
  return text;
}

std::string base64Run(std::mt19937& random, size_t length) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out(length, 'A');
  for (char& c : out) c = kAlphabet[random() % 64];
  return out;
}

// One stamped CFDI 4.0: kinds in the proportions of a small business's year.
std::string generatedCfdi(int i, std::mt19937& random) {
  const int kind = i % 10;  // 0-5 sale PUE, 6-7 sale PPD, 8 payment receipt, 9 credit note
  const bool receipt = kind == 8;
  const int concepts = receipt ? 1 : 1 + static_cast<int>(random() % 8);
  std::string body;
  int64_t subtotal = 0;
  int64_t taxes = 0;  // the sum of each concept's tax, as the comprobante states it
  for (int c = 0; c < concepts; ++c) {
    const int64_t amount = receipt ? 0 : 1000 + static_cast<int64_t>(random() % 500000);
    subtotal += amount;
    taxes += amount * 16 / 100;
    body += "    <cfdi:Concepto ClaveProdServ=\"43211507\" Cantidad=\"1\" ClaveUnidad=\"H87\" Descripcion=\"Artículo " +
            std::to_string(c + 1) + " de la factura " + std::to_string(i) + "\" ValorUnitario=\"" + money(amount) +
            "\" Importe=\"" + money(amount) + "\" ObjetoImp=\"02\">\n";
    body += "      <cfdi:Impuestos><cfdi:Traslados><cfdi:Traslado Base=\"" + money(amount) +
            "\" Impuesto=\"002\" TipoFactor=\"Tasa\" TasaOCuota=\"0.160000\" Importe=\"" + money(amount * 16 / 100) +
            "\"/></cfdi:Traslados></cfdi:Impuestos>\n    </cfdi:Concepto>\n";
  }
  const std::string type = kind < 8 ? "I" : receipt ? "P" : "E";
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cfdi:Comprobante xmlns:cfdi=\"http://www.sat.gob.mx/cfd/4\" "
                    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"http://www.sat.gob.mx/cfd/4 "
                    "http://www.sat.gob.mx/sitio_internet/cfd/4/cfdv40.xsd\" Version=\"4.0\" Serie=\"A\" Folio=\"" +
                    std::to_string(i + 1) + "\" Fecha=\"2026-0" + std::to_string(1 + i % 9) + "-1" +
                    std::to_string(i % 10) + "T10:00:00\" Sello=\"" + base64Run(random, 344) +
                    "\" NoCertificado=\"00001000000512345678\" Certificado=\"" + base64Run(random, 1900) + "\"";
  if (receipt) {
    xml += " SubTotal=\"0\" Moneda=\"XXX\" Total=\"0\" TipoDeComprobante=\"P\"";
  } else {
    xml += std::string(" FormaPago=\"") + (kind < 6 ? "03" : "99") + "\" CondicionesDePago=\"" +
           (kind < 6 ? "CONTADO" : "Crédito 30 días") + "\" SubTotal=\"" + money(subtotal) +
           "\" Moneda=\"MXN\" Total=\"" + money(subtotal + taxes) + "\" TipoDeComprobante=\"" + type +
           "\" MetodoPago=\"" + (kind == 6 || kind == 7 ? "PPD" : "PUE") + "\"";
  }
  xml += " Exportacion=\"01\" LugarExpedicion=\"06600\">\n";
  if (kind == 9)
    xml += "  <cfdi:CfdiRelacionados TipoRelacion=\"01\"><cfdi:CfdiRelacionado UUID=\"" + uuidOf(i - 3) +
           "\"/></cfdi:CfdiRelacionados>\n";
  xml += "  <cfdi:Emisor Rfc=\"MIE150301K2A\" Nombre=\"MI EMPRESA DE PRUEBA\" RegimenFiscal=\"601\"/>\n"
         "  <cfdi:Receptor Rfc=\"CLI990731Q85\" Nombre=\"CLIENTE " + std::to_string(i % 40) +
         "\" DomicilioFiscalReceptor=\"44100\" RegimenFiscalReceptor=\"601\" UsoCFDI=\"" + (receipt ? "CP01" : "G03") +
         "\"/>\n  <cfdi:Conceptos>\n" + body + "  </cfdi:Conceptos>\n";
  if (!receipt)
    xml += "  <cfdi:Impuestos TotalImpuestosTrasladados=\"" + money(taxes) +
           "\"><cfdi:Traslados><cfdi:Traslado Base=\"" + money(subtotal) +
           "\" Impuesto=\"002\" TipoFactor=\"Tasa\" TasaOCuota=\"0.160000\" Importe=\"" + money(taxes) +
           "\"/></cfdi:Traslados></cfdi:Impuestos>\n";
  xml += "  <cfdi:Complemento>\n";
  if (receipt) {
    xml += "    <pago20:Pagos xmlns:pago20=\"http://www.sat.gob.mx/Pagos20\" Version=\"2.0\"><pago20:Totales "
           "MontoTotalPagos=\"1160.00\"/>\n      <pago20:Pago FechaPago=\"2026-05-01T12:00:00\" FormaDePagoP=\"03\" "
           "MonedaP=\"MXN\" TipoCambioP=\"1\" Monto=\"1160.00\">\n";
    for (int d = 0; d < 1 + i % 3; ++d)
      xml += "        <pago20:DoctoRelacionado IdDocumento=\"" + uuidOf(i - 2 - d) +
             "\" MonedaDR=\"MXN\" EquivalenciaDR=\"1\" NumParcialidad=\"1\" ImpSaldoAnt=\"1160.00\" "
             "ImpPagado=\"1160.00\" ImpSaldoInsoluto=\"0.00\" ObjetoImpDR=\"01\"/>\n";
    xml += "      </pago20:Pago>\n    </pago20:Pagos>\n";
  }
  xml += "    <tfd:TimbreFiscalDigital xmlns:tfd=\"http://www.sat.gob.mx/TimbreFiscalDigital\" Version=\"1.1\" UUID=\"" +
         uuidOf(i) + "\" FechaTimbrado=\"2026-05-01T10:00:30\" RfcProvCertif=\"PAC070101AB1\" SelloCFD=\"" +
         base64Run(random, 344) + "\" NoCertificadoSAT=\"00001000000509876543\" SelloSAT=\"" +
         base64Run(random, 344) + "\"/>\n  </cfdi:Complemento>\n</cfdi:Comprobante>\n";
  return xml;
}

struct Corpus {
  fs::path folder;
  fs::path zip;
  int64_t bytes = 0;
};

// The 1,000 files in a folder (ten subfolders of a hundred) and in one zip.
const Corpus& corpus() {
  static const Corpus made = [] {
    Corpus c{.folder = fs::temp_directory_path() / ("finanzas-bench-cfdi-" + std::to_string(::getpid())),
             .zip = {}, .bytes = 0};
    c.zip = c.folder.string() + ".zip";
    fs::remove_all(c.folder);
    std::mt19937 random(2026);
    std::vector<std::string> files;
    for (int i = 0; i < kFiles; ++i) {
      files.push_back(generatedCfdi(i, random));
      const fs::path path = c.folder / ("mes" + std::to_string(i / 100)) / (uuidOf(i) + ".xml");
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << files.back();
      c.bytes += static_cast<int64_t>(files.back().size());
    }
    int error = 0;
    zip_t* archive = zip_open(c.zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (int i = 0; i < kFiles; ++i) {
      zip_source_t* source = zip_source_buffer(archive, files[static_cast<size_t>(i)].data(),
                                               files[static_cast<size_t>(i)].size(), 0);
      zip_file_add(archive, (uuidOf(i) + ".xml").c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    zip_close(archive);
    return c;
  }();
  return made;
}

void removeCorpus() {
  std::error_code ignored;
  fs::remove_all(corpus().folder, ignored);
  fs::remove(corpus().zip, ignored);
}

// Steps through every token; false on an XML error.
bool tokenise(const std::string& bytes, int64_t& elements) {
  QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement) ++elements;
  return !xml.hasError();
}

void readThroughTheSource(benchmark::State& state, const std::string& path) {
  int64_t read = 0;
  int64_t warned = 0;
  for (auto _ : state) {
    read = warned = 0;
    invoices::InvoiceSource source({path});
    invoices::XmlFile file;
    while (source.next(file)) {
      const invoices::CfdiReading reading = invoices::readCfdi(file.bytes);
      read += reading.ok();
      warned += reading.ok() && !reading.cfdi->warnings.empty();
      benchmark::DoNotOptimize(reading);
    }
  }
  if (read != kFiles) state.SkipWithError(("read " + std::to_string(read) + " CFDIs, not 1,000").c_str());
  // The generated files add up: a warning would mean the corpus is not what real files are.
  if (warned != 0) state.SkipWithError((std::to_string(warned) + " CFDIs read with warnings").c_str());
  state.SetItemsProcessed(state.iterations() * kFiles);
  state.SetBytesProcessed(state.iterations() * corpus().bytes);
}

void BM_ReadCfdiFolder(benchmark::State& state) { readThroughTheSource(state, corpus().folder.string()); }

void BM_ReadCfdiZip(benchmark::State& state) { readThroughTheSource(state, corpus().zip.string()); }

void BM_TokeniseFolderFloor(benchmark::State& state) {
  int64_t files = 0;
  int64_t elements = 0;
  for (auto _ : state) {
    files = elements = 0;
    std::vector<std::string> paths;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(corpus().folder))
      if (entry.is_regular_file()) paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    std::string bytes;
    for (const std::string& path : paths) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      bytes.resize(static_cast<size_t>(fs::file_size(path)));
      const ssize_t got = ::read(fd, bytes.data(), bytes.size());
      ::close(fd);
      files += got == static_cast<ssize_t>(bytes.size()) && tokenise(bytes, elements);
    }
  }
  if (files != kFiles) state.SkipWithError("the floor did not tokenise 1,000 files");
  state.counters["elements"] = static_cast<double>(elements);
  state.SetItemsProcessed(state.iterations() * kFiles);
  state.SetBytesProcessed(state.iterations() * corpus().bytes);
}

void BM_TokeniseZipFloor(benchmark::State& state) {
  int64_t files = 0;
  int64_t elements = 0;
  for (auto _ : state) {
    files = elements = 0;
    int error = 0;
    zip_t* archive = zip_open(corpus().zip.c_str(), ZIP_RDONLY, &error);
    std::string bytes;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      zip_stat_t stat;
      zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
      bytes.resize(stat.size);
      zip_file_t* member = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
      const zip_int64_t got = zip_fread(member, bytes.data(), bytes.size());
      zip_fclose(member);
      files += got == static_cast<zip_int64_t>(bytes.size()) && tokenise(bytes, elements);
    }
    zip_discard(archive);
  }
  if (files != kFiles) state.SkipWithError("the floor did not tokenise 1,000 members");
  state.counters["elements"] = static_cast<double>(elements);
  state.SetItemsProcessed(state.iterations() * kFiles);
  state.SetBytesProcessed(state.iterations() * corpus().bytes);
}

BENCHMARK(BM_ReadCfdiFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokeniseFolderFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCfdiZip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokeniseZipFloor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fin::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fin::bench::removeCorpus();
  return 0;
}
