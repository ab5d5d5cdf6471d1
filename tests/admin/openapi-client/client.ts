// A client of the REST port generated from the admin port's /openapi.json:
// vorand.d.ts is what openapi-typescript makes of the document, openapi-fetch
// the typed fetch over it. It logs in, reads a few customers as JSON and
// prints their last names: the rows are typed by the document, no cast.
//   node client.js BASE_URL USER PASSWORD
import createClient from "openapi-fetch";
import type { paths } from "./vorand.js";

declare const process: { argv: string[]; exitCode: number };

const [baseUrl, user, password] = process.argv.slice(2);
const client = createClient<paths, "application/json">({ baseUrl });

const login = await client.POST("/v1/rest/auth", {
  params: { header: { "vor-auth-username": user, "vor-auth-password": password } },
});
const token = login.response.headers.get("vor-auth-token") ?? "";
if (login.response.status !== 200 || token === "") {
  console.log(`login failed: ${login.response.status}`);
  process.exitCode = 1;
} else {
  const { data, response } = await client.GET("/v1/rest/customer", {
    params: { query: { cols: "Cust Sid,Last Name", filters: "Sbs No,EQ,1", start: 1, limit: 3 } },
    headers: { Accept: "application/json", "vor-auth-token": token },
  });
  if (data === undefined) {
    console.log(`read failed: ${response.status} ${response.statusText}`);
    process.exitCode = 1;
  } else {
    for (const row of data) {
      const lastName: string | undefined = row["Last Name"];
      console.log(`${row["Cust Sid"] ?? ""} ${lastName ?? ""}`);
    }
    console.log(`rows: ${data.length}`);
  }
  await client.DELETE("/v1/rest/auth", { headers: { "vor-auth-token": token } });
}

// Only attributes the server returns are typed.
export function notAnAttribute(row: NonNullable<paths["/v1/rest/prices"]["get"]["responses"][200]["content"]["application/json"]>[number]) {
  // @ts-expect-error the prices resource never returns "Price Level"
  return row["Price Level"];
}
