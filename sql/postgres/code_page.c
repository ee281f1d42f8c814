// SPDX-License-Identifier: MIT
/*
 * Texts between the database and the hosts' code page (code_page.h).
 *
 * PostgreSQL's own conversions report a failure by the bytes involved and
 * in the encodings' terms; these run them without raising (noError) and
 * say instead where in the text it stopped and which code page could not
 * take it.  Never what stood there: the text is a secret's plaintext, and
 * errors go to the server log and to whoever reads the client's.
 */
#include "postgres.h"

#include "catalog/namespace.h"
#include "lib/stringinfo.h"
#include "mb/pg_wchar.h"
#include "utils/builtins.h"
#include "utils/guc.h"

#include "code_page.h"

/* Bytes handed to one conversion call: its output buffer is four times
 * this, and stays well inside what a StringInfo may grow by. */
#define CONVERSION_CHUNK (64 * 1024)

/* How many characters of an unknown code page name an error echoes. */
#define ECHOED_CHARACTERS 24

int
orvik_code_page(const text *name, const char *function, OrvikConversions *kept)
{
    int name_length = (int) VARSIZE_ANY_EXHDR(name);
    char *spelled = NULL;
    int encoding = 0;

    if (kept != NULL && kept->name_length == name_length && memcmp(kept->name, VARDATA_ANY(name), name_length) == 0)
        return kept->code_page;
    spelled = text_to_cstring(name);
    encoding = pg_char_to_encoding(spelled);

    if (encoding == PG_SQL_ASCII)
        ereport(ERROR,
                (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                 errmsg("%s: SQL_ASCII is no code page: it says nothing of what a byte means", function),
                 errhint("Name the code page the hosts keep their texts in, such as WIN1252.")));
    if (encoding < 0 || !PG_VALID_ENCODING(encoding))
    {
        /*
         * Echoed cut short: enough to show what was given, too little for a
         * key or a text passed in its place to land whole in the log.
         */
        int length = (int) strlen(spelled);
        int cut = pg_mbcharcliplen(spelled, length, ECHOED_CHARACTERS);

        ereport(ERROR,
                (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                 errmsg("%s: \"%.*s%s\" is no code page PostgreSQL knows", function, cut, spelled,
                        cut < length ? "..." : ""),
                 errhint("Name it as PostgreSQL names encodings, such as WIN1252, WIN1251 or SJIS; "
                         "case and punctuation are ignored.")));
    }
    pfree(spelled);
    if (kept != NULL && name_length > 0 && name_length < NAMEDATALEN)
    {
        memcpy(kept->name, VARDATA_ANY(name), name_length);
        kept->name_length = name_length;
        kept->code_page = encoding;
    }
    return encoding;
}

int
orvik_text_encoding(const char *function)
{
    int server = GetDatabaseEncoding();
    int client = 0;

    if (server != PG_SQL_ASCII)
        return server;
    /*
     * The setting, not pg_get_client_encoding(): a parallel worker has the
     * leader's settings but talks to the leader in the database encoding,
     * so only the setting says what the client sent.
     */
    client = pg_char_to_encoding(GetConfigOption("client_encoding", false, false));
    if (client == PG_SQL_ASCII)
        ereport(ERROR,
                (errcode(ERRCODE_OBJECT_NOT_IN_PREREQUISITE_STATE),
                 errmsg("%s: neither this SQL_ASCII database nor the client says what encoding its texts are in",
                        function),
                 errhint("Set client_encoding to the encoding the client sends its texts in.")));
    return client;
}

/* "code page WIN1252", "the database encoding LATIN1", "the client
 * encoding UTF8": how the messages name either side of a conversion.  Only
 * an error needs them, so they are worded only then. */
static char *
describe(int encoding, bool code_page)
{
    if (code_page)
        return psprintf("code page %s", pg_encoding_to_char(encoding));
    if (GetDatabaseEncoding() == PG_SQL_ASCII)
        return psprintf("the client encoding %s", pg_encoding_to_char(encoding));
    return psprintf("the database encoding %s", pg_encoding_to_char(encoding));
}

/* The place, counted from 1, of the character that starts at utf8[offset]. */
static int
character_number(const unsigned char *utf8, int offset)
{
    int number = 1;
    int at = 0;

    for (at = 0; at < offset; ++at)
        if ((utf8[at] & 0xc0) != 0x80)
            ++number;
    return number;
}

static void
report_no_character(int offset, int encoding, bool code_page, const char *function, const char *source,
                    const char *source_hint)
{
    ereport(ERROR,
            (errcode(ERRCODE_CHARACTER_NOT_IN_REPERTOIRE),
             errmsg("%s: offset %d of %s starts no character of %s", function, offset, source,
                    describe(encoding, code_page)),
             source_hint ? errhint("%s", source_hint) : 0));
}

/*
 * One conversion between two different encodings, one of them UTF-8, in
 * chunks.  Returns how many bytes of `bytes` converted; all of them unless a
 * character failed, which then starts at that offset.
 */
/* The conversion function from one encoding to another, looked up once a
 * query where there is a kept one to hold it. */
static FmgrInfo *
conversion_function(int from, int to, OrvikConversions *kept, FmgrInfo *scratch)
{
    Oid proc = InvalidOid;
    int slot = 0;

    if (kept != NULL)
        for (slot = 0; slot < 2; ++slot)
            if (kept->steps[slot].found && kept->steps[slot].from == from && kept->steps[slot].to == to)
                return &kept->steps[slot].function;
    proc = FindDefaultConversionProc(from, to);
    if (!OidIsValid(proc))
        ereport(ERROR,
                (errcode(ERRCODE_UNDEFINED_FUNCTION),
                 errmsg("default conversion function for encoding \"%s\" to \"%s\" does not exist",
                        pg_encoding_to_char(from), pg_encoding_to_char(to))));
    if (kept == NULL)
    {
        fmgr_info(proc, scratch);
        return scratch;
    }
    slot = kept->next_step;
    kept->next_step = 1 - slot;
    kept->steps[slot].found = false;
    fmgr_info_cxt(proc, &kept->steps[slot].function, kept->context);
    kept->steps[slot].from = from;
    kept->steps[slot].to = to;
    kept->steps[slot].found = true;
    return &kept->steps[slot].function;
}

/* An empty output with room for the first chunk of `length` bytes
 * converted, and no more: most texts are a few dozen bytes, and
 * initStringInfo's kilobyte a row is work for nothing. */
static void
start_output(StringInfo out, int length, int reserve)
{
    /* What enlargeStringInfo asks for the first chunk: its room and a byte. */
    out->maxlen = reserve + Min(length, CONVERSION_CHUNK) * MAX_CONVERSION_GROWTH + 2;
    out->data = palloc(out->maxlen);
    out->len = reserve;             /* the bytes left free come first */
    out->data[reserve] = '\0';
    out->cursor = 0;
}

static int
convert_step(const char *bytes, int length, int from, int to, StringInfo out, OrvikConversions *kept)
{
    FmgrInfo scratch;
    FmgrInfo *conversion = conversion_function(from, to, kept, &scratch);
    int done = 0;
    while (done < length)
    {
        int chunk = Min(length - done, CONVERSION_CHUNK);
        int converted = 0;

        enlargeStringInfo(out, chunk * MAX_CONVERSION_GROWTH + 1);
        /*
         * A chunk may end inside a character: the call then stops before it
         * and the next chunk starts there.  Only a call that converts
         * nothing has met a character it cannot convert.
         */
        /* What pg_do_encoding_conversion_buf does, through the function
         * looked up once. */
        converted = DatumGetInt32(FunctionCall6(conversion, Int32GetDatum(from), Int32GetDatum(to),
                                                CStringGetDatum(bytes + done), CStringGetDatum(out->data + out->len),
                                                Int32GetDatum(chunk), BoolGetDatum(true)));
        out->len += (int) strlen(out->data + out->len);
        if (converted == 0)
            break;
        done += converted;
    }
    return done;
}

char *
orvik_convert(const char *bytes, int length, int from, int to, bool from_code_page, int *converted_length,
              const char *function, const char *source, const char *source_hint, OrvikConversions *kept,
              int reserve, bool *reserved)
{
    const char *utf8 = bytes;
    int utf8_length = length;
    StringInfoData out;
    int valid = 0;

    if (from == PG_UTF8)
    {
        valid = pg_encoding_verifymbstr(from, bytes, length);
        if (valid < length)
            report_no_character(valid, from, from_code_page, function, source, source_hint);
    }
    else
    {
        /*
         * Also where from is to: PostgreSQL takes any byte as a character
         * of a single-byte encoding, and WIN1252's 0x81 is none, so only
         * the way through UTF-8 shows that the bytes are text.
         */
        int first_reserve = to == PG_UTF8 ? reserve : 0;

        start_output(&out, length, first_reserve);
        valid = convert_step(bytes, length, from, PG_UTF8, &out, kept);
        if (valid < length)
            report_no_character(valid, from, from_code_page, function, source, source_hint);
        utf8 = out.data + first_reserve;
        utf8_length = out.len - first_reserve;
    }
    *reserved = false;
    if (from == to)
    {
        *converted_length = length;
        return unconstify(char *, bytes);
    }
    if (to == PG_UTF8)
    {
        /* from is no UTF-8 here, so the bytes are the first step's output. */
        *converted_length = utf8_length;
        *reserved = true;
        return out.data;
    }

    start_output(&out, utf8_length, reserve);
    valid = convert_step(utf8, utf8_length, PG_UTF8, to, &out, kept);
    if (valid < utf8_length)
        ereport(ERROR,
                (errcode(ERRCODE_UNTRANSLATABLE_CHARACTER),
                 errmsg("%s: %s cannot hold character %d of %s", function, describe(to, !from_code_page),
                        character_number((const unsigned char *) utf8, valid), source)));
    *converted_length = out.len - reserve;
    *reserved = true;
    return out.data;
}
