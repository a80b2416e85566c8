/* The same writes through libmongoc directly, on the collection "c_docs".
 * usage: write_many PORT insert COUNT   one insert_many of COUNT documents
 *        write_many PORT set            one update_many {$set: {v: 1}}
 *        write_many PORT inc            every document read, its n + 1
 *                                       written back by _id with $set
 * Prints the count of documents inserted, modified or written. */
#include <mongoc/mongoc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The 1 returned here goes back through insert, set or inc to main, which makes it the exit
   status. */
static int fail(const bson_error_t* error) {
  fprintf(stderr, "%s\n", error->message);
  return 1;
}

static int insert(mongoc_collection_t* docs, long count) {
  bson_t** documents = malloc((size_t)count * sizeof(bson_t*));
  char name[32];
  for (long i = 0; i < count; i++) {
    snprintf(name, sizeof name, "item%ld", i);
    /* BCON_NEW copies the text into the document, so the one name buffer can be reused on each
       pass. With i = 7 the document holds code 7, n 7 and name "item7". */
    documents[i] = BCON_NEW("code", BCON_INT32((int32_t)i), "n", BCON_INT32((int32_t)i), "name", BCON_UTF8(name));
  }
  bson_t reply;
  bson_error_t error;
  if (!mongoc_collection_insert_many(docs, (const bson_t**)documents, (size_t)count, NULL, &reply, &error))
    return fail(&error);
  bson_iter_t it;
  /* The printed number comes from the server's reply, not from count. */
  if (bson_iter_init_find(&it, &reply, "insertedCount")) printf("%d\n", bson_iter_int32(&it));
  bson_destroy(&reply);
  for (long i = 0; i < count; i++) bson_destroy(documents[i]);
  free(documents);
  return 0;
}

static int set(mongoc_collection_t* docs) {
  /* An empty filter matches every document of the collection. */
  bson_t* filter = bson_new();
  bson_t* update = BCON_NEW("$set", "{", "v", BCON_INT32(1), "}");
  bson_t reply;
  bson_error_t error;
  if (!mongoc_collection_update_many(docs, filter, update, NULL, &reply, &error)) return fail(&error);
  bson_iter_t it;
  /* modifiedCount leaves out documents that already held v = 1, so a second run in a row prints 0
     although the filter matches them all. */
  if (bson_iter_init_find(&it, &reply, "modifiedCount")) printf("%d\n", bson_iter_int32(&it));
  bson_destroy(&reply);
  bson_destroy(update);
  bson_destroy(filter);
  return 0;
}

/* Reads and writes are interleaved: the cursor stays open while each document costs one update_one
   round trip of its own. The increment is computed here rather than by the server. */
static int inc(mongoc_collection_t* docs) {
  bson_t* filter = bson_new();
  mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(docs, filter, NULL, NULL);
  const bson_t* doc;
  bson_error_t error;
  long written = 0;
  while (mongoc_cursor_next(cursor, &doc)) {
    bson_iter_t id, n;
    /* A document without n is passed over and not counted in written. */
    if (!bson_iter_init_find(&id, doc, "_id") || !bson_iter_init_find(&n, doc, "n")) continue;
    bson_t* by_id = bson_new();
    /* Appending from the iterator copies the _id with whatever BSON type it has, so the filter
       matches exactly that document. The 3 is the length of "_id". */
    bson_append_iter(by_id, "_id", 3, &id);
    /* A document read with n = 4 is sent {$set: {n: 5}}. */
    bson_t* update = BCON_NEW("$set", "{", "n", BCON_INT32(bson_iter_int32(&n) + 1), "}");
    if (!mongoc_collection_update_one(docs, by_id, update, NULL, NULL, &error)) return fail(&error);
    written++;
    bson_destroy(update);
    bson_destroy(by_id);
  }
  /* A failed read also ends the loop, so the count is printed only after this check. */
  if (mongoc_cursor_error(cursor, &error)) return fail(&error);
  mongoc_cursor_destroy(cursor);
  bson_destroy(filter);
  printf("%ld\n", written);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  char uri[128];
  snprintf(uri, sizeof uri, "mongodb://127.0.0.1:%s/bench?directConnection=true", argv[1]);
  mongoc_init();
  mongoc_client_t* client = mongoc_client_new(uri);
  mongoc_collection_t* docs = mongoc_client_get_collection(client, "bench", "c_docs");
  /* 2 remains the exit status when the mode is none of the three, or when insert comes without its
     COUNT. */
  int status = 2;
  if (strcmp(argv[2], "insert") == 0 && argc == 4) status = insert(docs, atol(argv[3]));
  if (strcmp(argv[2], "set") == 0) status = set(docs);
  if (strcmp(argv[2], "inc") == 0) status = inc(docs);
  /* The collection is released before the client it came from, and mongoc_cleanup comes after
     every other libmongoc call. */
  mongoc_collection_destroy(docs);
  mongoc_client_destroy(client);
  mongoc_cleanup();
  return status;
}
