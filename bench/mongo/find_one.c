/* The same finds through libmongoc directly: one document by key, its one
 * field read, COUNT times. usage: find_one PORT COUNT */
#include <mongoc/mongoc.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  char uri[128];
  snprintf(uri, sizeof uri, "mongodb://127.0.0.1:%s/bench?directConnection=true", argv[1]);
  /* total adds up every value read and is printed at the end, so two runs over the same data can
     be compared. */
  long count = atol(argv[2]), total = 0;
  mongoc_init();
  mongoc_client_t* client = mongoc_client_new(uri);
  mongoc_collection_t* items = mongoc_client_get_collection(client, "bench", "items");
  for (long i = 0; i < count; i++) {
    /* Keys cycle through 0 to 999: a COUNT of 2500 asks for each key twice and for 0 to 499 a
       third time. */
    bson_t* filter = BCON_NEW("_id", BCON_INT32((int32_t)(i % 1000)));
    /* The server returns _id unless it is excluded by name, hence the explicit 0 beside code. */
    bson_t* opts = BCON_NEW("projection", "{", "code", BCON_INT32(1), "_id", BCON_INT32(0), "}");
    mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(items, filter, opts, NULL);
    const bson_t* doc;
    bson_iter_t it;
    /* The document belongs to the cursor and lasts only until the next call on it, so the field is
       read inside the loop. */
    while (mongoc_cursor_next(cursor, &doc))
      if (bson_iter_init_find(&it, doc, "code")) total += bson_iter_int32(&it);
    bson_error_t error;
    /* The loop ends the same way on exhaustion and on failure; only this call tells them apart. */
    if (mongoc_cursor_error(cursor, &error)) {
      fprintf(stderr, "%s\n", error.message);
      return 1;
    }
    mongoc_cursor_destroy(cursor);
    bson_destroy(opts);
    bson_destroy(filter);
  }
  mongoc_collection_destroy(items);
  mongoc_client_destroy(client);
  mongoc_cleanup();
  printf("%ld\n", total);
  return 0;
}
